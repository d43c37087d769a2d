// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The DelBox page (DelboxFrame): the messages the last check sorted out, with
// the action that decided each (a picture for "kill after error message" and
// for "kill and send header of the message") and the reason, the header of
// the current message under the grid, and "Move to InBox" for the current or
// the marked messages. The engine's data-change handler of the DelBox
// switches MoveToInBox (EngineActions::DelboxFrame()); the page gives it what
// it executes. The main window places the page in its work area.
#pragma once

#include "ntg/ui/message_box_frame.h"

#include <vector>

namespace ntg {

class DelboxFrame : public MessageBoxFrame {
    Q_OBJECT
public:
    // `dmActions` as for InboxFrame; the page uses "DelRetrieveBody" and
    // "DelBoxComplain" of them. Registers under `owner` as "DelboxFrame".
    DelboxFrame(DataModule& dm, EngineActions& actions, const std::vector<ui::Action*>& dmActions,
                QObject* owner = nullptr, QWidget* parent = nullptr);
    ~DelboxFrame() override;

    // The sort order of every DelBox page.
    static SortState& Sort();

    ui::Action* MoveToInBox() const { return moveToInBox_; }

private:
    ui::Action* moveToInBox_ = nullptr;
    QPixmap errorMessagePicture_;
    QPixmap headerNoticePicture_;
};

} // namespace ntg
