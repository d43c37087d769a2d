// The about window `InfoFormFreeware`: the program, its version and the maker's texts, with an
// e-mail to the maker, the maker's update page and a button to close it.
#pragma once

#include "farbeacon/seams.h"
#include "platform/ui/form.h"

class QLabel;
class QPushButton;

namespace farbeacon {

class InfoFormFreeware : public ui::Form {
    Q_OBJECT
public:
    explicit InfoFormFreeware(Shell& shell, QWidget* parent = nullptr);

    // The window's Load: the text with the current year, then its place (top left on a screen of
    // at most 640 x 480, else centred); then it shows.
    void ShowInfo();

private:
    Shell& shell_;
    QLabel* text_ = nullptr;
};

} // namespace farbeacon
