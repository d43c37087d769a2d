// The launcher's start on the window layer: start-up errors as message boxes
// through ui::Messages(), and the program's icon.
#pragma once

#include "corvista/launcher/program_start.h"

#include <QIcon>

namespace vq {

class QtStartHost : public StartHost {
public:
    QtStartHost();

    void ShowError(const std::string& text) override;
    // A `const QIcon*`: icon 460 in both its sizes.
    const void* Icon() override { return &icon_; }
    const QIcon& ProgramIcon() const { return icon_; }

private:
    QIcon icon_;
};

} // namespace vq
