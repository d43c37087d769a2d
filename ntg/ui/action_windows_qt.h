// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The windows the engine's actions open, over the real dialogs. The engine
// counts every modal call in a ModalScope itself; these only show windows.
//
// Built so far: the identity chooser, the current-password question and the
// change-password dialog; the add-to-filter dialog; opening a web address;
// closing the main window; a new row in the live friends or black-list page.
// The settings and complaint windows show once the program has handed them
// over. Until then their entries tell the user, in an information box, that
// the window is not available, and change nothing.
#pragma once

#include "ntg/engine/actions/action_windows.h"

#include <optional>
#include <string>

namespace ntg {

class DataModule;
class PasswordDlg;
class TComplaintForm;
class TFilterDM;
class TSettingsForm;

class ActionWindowsQt : public ActionWindows {
public:
    // `passwordDlg` is the program's one name-and-password dialog; all three
    // must outlive this object.
    ActionWindowsQt(DataModule& dm, TFilterDM& filters, PasswordDlg& passwordDlg);

    // A new chooser for each call, owned by the engine module ("DM"), over the
    // main window when there is one.
    bool ChooseIdentity() override;
    // The password dialog in its question form, showing `userName`.
    std::optional<std::string> AskCurrentPassword(const std::string& userName) override;
    // A new frmChangePassword for each call.
    std::optional<std::string> ChangePassword() override;

    // A new TAddToFilterForm for the header, owned by "DM".
    void AddToFilter(const std::string& headerText) override;

    // The settings window, modally (see above).
    void ShowSettings() override;
    // The program's one settings window; it must outlive this object or be handed over again.
    void SetSettingsWindow(TSettingsForm* settings) { settings_ = settings; }
    // The program's one complaint window (created at start; nullptr: none), filled with the
    // message's fields and shown modally.
    void SetComplaintForm(TComplaintForm* form) { complaintForm_ = form; }
    void Complain(const ComplaintFields& fields) override;
    // The live page of that list (ListFrame::Of) starts a new row; without one, not available.
    void EditNewRow(ListPage page) override;

    // Closes the main window and ends the event loop, even when the main
    // window would rather stay (in the tray, say): the engine calls this when
    // nobody is logged in any more, and the program must not go on.
    void CloseMainWindow() override;
    // Hands the address to the desktop's browser; a warning box when it cannot.
    void OpenUrl(const std::string& url) override;

private:
    DataModule& dm_;
    TFilterDM& filters_;
    PasswordDlg& passwordDlg_;
    TSettingsForm* settings_ = nullptr;
    TComplaintForm* complaintForm_ = nullptr;
};

} // namespace ntg
