/*
 * Opens windows on request and hands their outcome back to the caller. The identity,
 * change-password and add-to-filter dialogs live on the stack for one modal run, so a result has
 * to be read before the method returns. The password, settings and complaint windows outlive a
 * call and are reused. Where the settings window, complaint window or list page is absent, the
 * user gets a notice and the call returns normally.
 */
#include "ntg/ui/action_windows_qt.h"

#include "ntg/ui/add_to_filter_form.h"
#include "ntg/ui/change_password.h"
#include "ntg/ui/complaint_form.h"
#include "ntg/ui/identities_form.h"
#include "ntg/ui/list_frames.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/settings_form.h"
#include "platform/ui/form.h"
#include "platform/ui/messages.h"
#include "platform/ui/ownership.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace ntg {

namespace {

void NotAvailable(const QString& window)
{
    ui::Messages().Show(ui::MessageKind::Information, QStringLiteral("Not available"),
                        QStringLiteral("%1 is not available in this version.").arg(window));
}

} // namespace

ActionWindowsQt::ActionWindowsQt(DataModule& dm, TFilterDM& filters, PasswordDlg& passwordDlg)
    : dm_(dm), filters_(filters), passwordDlg_(passwordDlg)
{
}

bool ActionWindowsQt::ChooseIdentity()
{
    IdentitiesForm chooser(dm_, passwordDlg_, ui::Ownership::Node(QStringLiteral("DM")), ui::MainForm::Main());
    return chooser.ShowModal() == ui::ModalResult::Ok;
}

std::optional<std::string> ActionWindowsQt::AskCurrentPassword(const std::string& userName)
{
    return passwordDlg_.AskPassword(userName);
}

std::optional<std::string> ActionWindowsQt::ChangePassword()
{
    frmChangePassword dialog(ui::Ownership::Node(QStringLiteral("DM")), ui::MainForm::Main());
    if (dialog.ShowModal() != ui::ModalResult::Ok)
        return std::nullopt;
    // Copied out while the dialog still exists; nullopt stands for a dismissed dialog, so callers
    // must test for it before using the text.
    return dialog.Password();
}

void ActionWindowsQt::ShowSettings()
{
    if (settings_) {
        settings_->ShowModal();
        return;
    }
    NotAvailable(QStringLiteral("The settings window"));
}

void ActionWindowsQt::AddToFilter(const std::string& headerText)
{
    TAddToFilterForm dialog(filters_, ui::Ownership::Node(QStringLiteral("DM")), ui::MainForm::Main());
    // Must precede ShowModal, which blocks until the dialog closes.
    dialog.SetHeaderText(headerText);
    dialog.ShowModal();
}

void ActionWindowsQt::Complain(const ComplaintFields& fields)
{
    if (!complaintForm_) {
        NotAvailable(QStringLiteral("The complaint window"));
        return;
    }
    complaintForm_->ShowFor(fields);
}

void ActionWindowsQt::EditNewRow(ListPage page)
{
    if (ListFrame* frame = ListFrame::Of(page)) {
        frame->EditNewRow();
        return;
    }
    // Any page other than Friends is reported as the black list.
    NotAvailable(page == ListPage::Friends ? QStringLiteral("The friends page") : QStringLiteral("The black-list page"));
}

void ActionWindowsQt::CloseMainWindow()
{
    // The result of close() is ignored, so a refusal does not stop the exit below.
    if (ui::MainForm* main = ui::MainForm::Main())
        main->close();
    // exit(), not quit(): quit() lets a window that refuses to close keep the program running.
    QCoreApplication::exit(0);
}

void ActionWindowsQt::OpenUrl(const std::string& url)
{
    const QString address = QString::fromStdString(url);
    // StrictMode makes a malformed address, such as one with a stray percent sign, an invalid
    // QUrl; openUrl then returns false and the warning appears.
    if (!QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)))
        ui::Messages().Show(ui::MessageKind::Warning, QString(), QStringLiteral("Could not open %1").arg(address));
}

} // namespace ntg
