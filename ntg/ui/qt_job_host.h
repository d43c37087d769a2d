// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The engine's job host on the window thread: a job hands control to Qt's
// event handling after every step, waits in a local event loop, and shows the
// hour-glass while it works. The actions' idle updates pause while a job pumps.
#pragma once

#include "ntg/engine/seams/seams.h"

namespace ntg {

class QtJobHost : public JobHost {
public:
    void ProcessMessages() override;
    void Sleep(std::chrono::milliseconds duration) override;
    void SetBusy(bool busy) override;
};

} // namespace ntg
