// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The complaint window ("ComplaintForm"): answers one in-box or DelBox
// message in three ways, a page each: a complaint to the administrators of
// the networks the message came through (found by whois), a complaint to the
// addresses the message names, and the "User unknown" error message to its
// sender. The program creates it once at start; the engine's Complain actions
// fill its message fields and show it (ActionWindowsQt::Complain). The work
// is the engine's ComplaintCommands; the window only gathers what its edits
// and lists hold and shows the results.
#pragma once

#include "ntg/engine/complaints/complaint_commands.h"
#include "platform/ui/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace ui {
class Action;
}

namespace ntg {

class DataModule;
class JobHost;
class MailJobs;
struct ComplaintFields;

class TComplaintForm : public ui::Form {
public:
    // Sends through `jobs.Complaints()` (its MessageText and error template)
    // for the accounts of `dm`; "admin.txt" and "user.txt" are read from its
    // data folder, or written there from the defaults. `host` gives the
    // hour-glass; `whois` says where the Check asks. All must outlive the window.
    TComplaintForm(MailJobs& jobs, DataModule& dm, JobHost& host, WhoisSettings whois = {},
                   QObject* owner = nullptr, QWidget* parent = nullptr);

    // The message fields (SenderText, DateText, AccountId, MessageNumber,
    // OwnEmail, OriginalSubject; MessageText is the sender's) and the commands.
    ComplaintCommands& Commands() { return commands_; }

    // Takes the message's fields and shows the window modally.
    void ShowFor(const ComplaintFields& fields);

    // The whole message into MessageText; on failure the "Retrive message error" box.
    bool FetchMessage() { return commands_.FetchMessage(); }

protected:
    // First page; the route and the user addresses of the message, none checked.
    void OnShow() override;

private:
    void FormCreate();
    void CheckExecute();
    void SendAdminComplaintExecute();
    void SendUserComplaintExecute();
    void SendErrMsgExecute();
    // A complaint action is enabled while an address of its list is checked.
    void ListClickCheck(QListWidget* list, ui::Action* action);

    ComplaintSender& sender_;
    ComplaintCommands commands_;
    QTabWidget* pageControl_;
    QLineEdit* eAdminSubjMsg_;
    QPlainTextEdit* memoAdminComplaintMessage_;
    QCheckBox* cbAdminAppSubj_;
    QCheckBox* cbAdminIncOrigMes_;
    QComboBox* cbIPList_;
    QListWidget* clbAdminMailList_;
    QPlainTextEdit* memoIPInformation_;
    QListWidget* cblUserMail_;
    QLineEdit* eUserMsgSubject_;
    QPlainTextEdit* memoUserMsgText_;
    QCheckBox* cbUserMsgAppenSubj_;
    QCheckBox* cbUserMsgIncOrigMsg_;
    QPlainTextEdit* mErrMsgText_;
    ui::Action* sendErrMsg_;
    ui::Action* sendAdminComplaint_;
    ui::Action* check_;
    ui::Action* sendUserComplaint_;
};

} // namespace ntg
