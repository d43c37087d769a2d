// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The engine's Prompter over the window layer's message service
// (ui::Messages()): boxes without an owner window, as the engine asks them.
#pragma once

#include "ntg/engine/seams/seams.h"

namespace ntg {

class MessagePrompter : public Prompter {
public:
    void Warning(const std::string& text, const std::string& caption) override;
    void Error(const std::string& text, const std::string& caption) override;
    void Information(const std::string& text, const std::string& caption) override;
    bool YesNo(const std::string& text, const std::string& caption) override;
};

} // namespace ntg
