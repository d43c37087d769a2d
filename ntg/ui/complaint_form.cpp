/*
 * Builds the complaint window in code and connects its controls to the engine's complaint
 * commands. The constructor lays out three pages, then loads the message templates and attaches
 * the handlers. ShowFor stores a message's fields in the commands and opens the window, and OnShow
 * derives the route and the user addresses from that message. The handlers collect the texts,
 * options and checked addresses of their page and pass them to the commands, while a change in an
 * address list switches the matching send action.
 */
#include "ntg/ui/complaint_form.h"

#include "ntg/engine/actions/action_windows.h"
#include "ntg/engine/complaints/message_templates.h"
#include "ntg/engine/jobs/mail_jobs.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/ui/translation.h"
#include "platform/mime/mime.h"
#include "platform/ui/action.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ntg {

namespace {

// Hands back the pointer it was given with its own type, so a widget can be created, named and
// stored in one expression.
template <typename T> T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Counterpart of SetMemoLines: the memo's text as separate UTF-8 lines, including whatever the
// user has edited.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo)
{
    return mime::SplitLines(memo->toPlainText().toStdString());
}

// CRLF pairs in the joined text become single LF characters before the memo gets it, so no
// carriage return of a pair reaches the editor.
void SetMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines)
{
    memo->setPlainText(Q(mime::JoinLines(lines)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Returns the checked entries in list order, exactly as shown. The result is empty when nothing is
// checked, which ListClickCheck uses to disable sending.
std::vector<std::string> CheckedAddresses(const QListWidget* list)
{
    std::vector<std::string> checked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            checked.push_back(list->item(i)->text().toStdString());
    return checked;
}

// Appends without clearing, so the callers empty the list first. Each item joins the list in its
// constructor, and the list then owns it. The later calls on the item therefore already emit
// itemChanged, which is why both callers block the list's signals.
void AddUnchecked(QListWidget* list, const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses) {
        auto* item = new QListWidgetItem(Q(address), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so the unchecked state has to
        // be set explicitly.
        item->setCheckState(Qt::Unchecked);
    }
}

QGroupBox* Group(QWidget* parent, const char* name, const char* title)
{
    return Named(new QGroupBox(QString::fromLatin1(title), parent), name);
}

QCheckBox* CheckedBox(QWidget* parent, const char* name, const char* caption)
{
    auto* box = Named(new QCheckBox(QString::fromLatin1(caption), parent), name);
    box->setChecked(true);
    return box;
}

} // namespace

// The callback that enables the pages reads pageControl_, which gets its value only in the
// constructor's body. Nothing may call it while the members are still being initialised. The
// sender in sender_ is the same object that commands_ receives first, so templates and message
// text come from one place.
TComplaintForm::TComplaintForm(MailJobs& jobs, DataModule& dm, JobHost& host, WhoisSettings whois, QObject* owner,
                               QWidget* parent)
    : ui::Form(owner, parent),
      sender_(jobs.Complaints()),
      commands_({jobs.Complaints(), dm.cdsAccounts, host, [this](bool enabled) { pageControl_->setEnabled(enabled); },
                 {},
                 [&jobs](MailboxSession& session, std::int64_t account, int number) {
                     return jobs.LocateMessage(session, account, number);
                 },
                 std::move(whois)})
{
    setObjectName(QStringLiteral("ComplaintForm"));
    setWindowTitle(QStringLiteral("Complaint"));
    SetPosition(ui::Position::MainFormCenter);

    sendErrMsg_ = new ui::Action(this, QStringLiteral("SendErrMsg"), QStringLiteral("Send error message"));
    sendAdminComplaint_ =
        new ui::Action(this, QStringLiteral("SendAdminComplaint"), QStringLiteral("Send admin complain"));
    check_ = new ui::Action(this, QStringLiteral("Check"), QStringLiteral("Check"));
    sendUserComplaint_ = new ui::Action(this, QStringLiteral("SendUserComplaint"), QStringLiteral("Send user complain"));
    // These three wait for input: Check for a route address, the two complaints for a checked
    // recipient. Sending the error message needs no choice in the window, so its action is left
    // out of this loop.
    for (ui::Action* action : {sendAdminComplaint_, check_, sendUserComplaint_})
        action->SetEnabled(false);

    auto* layout = new QVBoxLayout(this);
    pageControl_ = Named(new QTabWidget(this), "PageControl");
    layout->addWidget(pageControl_);

    // "Complaint to Admin": the message on the left, route, whois answer and admin addresses on the right.
    auto* adminPage = Named(new QWidget(pageControl_), "Complaint2Admin");
    pageControl_->addTab(adminPage, QStringLiteral("Complaint to Admin"));
    auto* adminLayout = new QGridLayout(adminPage);
    auto* adminMessage = Group(adminPage, "gbAdminMessage", "Complaint message");
    auto* adminMessageLayout = new QVBoxLayout(adminMessage);
    eAdminSubjMsg_ = Named(new QLineEdit(adminMessage), "eAdminSubjMsg");
    memoAdminComplaintMessage_ = Named(new QPlainTextEdit(adminMessage), "memoAdminComplaintMessage");
    cbAdminAppSubj_ = CheckedBox(adminMessage, "cbAdminAppSubj", "Appned original subject");
    cbAdminIncOrigMes_ = CheckedBox(adminMessage, "cbAdminIncOrigMes", "Include original message");
    adminMessageLayout->addWidget(eAdminSubjMsg_);
    adminMessageLayout->addWidget(memoAdminComplaintMessage_);
    adminMessageLayout->addWidget(cbAdminAppSubj_);
    adminMessageLayout->addWidget(cbAdminIncOrigMes_);
    auto* routeLabel = Named(new QLabel(QStringLiteral("Message route"), adminMessage), "lblMessageRoute");
    cbIPList_ = Named(new QComboBox(adminMessage), "cbIPList");
    routeLabel->setBuddy(cbIPList_);
    auto* btnCheck = Named(new QPushButton(adminMessage), "btnCheck");
    ui::Bind(btnCheck, check_);
    // The stretch factor of 1 gives the spare width to the address box, while the button keeps its
    // own size.
    auto* route = new QHBoxLayout;
    route->addWidget(cbIPList_, 1);
    route->addWidget(btnCheck);
    adminMessageLayout->addWidget(routeLabel);
    adminMessageLayout->addLayout(route);

    auto* adminList = Group(adminPage, "gbAdminMailList", "Admin email list");
    clbAdminMailList_ = Named(new QListWidget(adminList), "clbAdminMailList");
    (new QVBoxLayout(adminList))->addWidget(clbAdminMailList_);
    auto* ipInformation = Group(adminPage, "gbIPInformation", "IP information");
    memoIPInformation_ = Named(new QPlainTextEdit(ipInformation), "memoIPInformation");
    memoIPInformation_->setReadOnly(true);
    memoIPInformation_->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(ipInformation))->addWidget(memoIPInformation_);
    auto* btnSend2Admin = Named(new QPushButton(adminPage), "btnSend2Admin");
    ui::Bind(btnSend2Admin, sendAdminComplaint_);
    // The message group spans rows 0 and 1, beside the address list in row 0 and the IP
    // information in row 1. The send button has row 2 to itself, and the two columns share the
    // width equally.
    adminLayout->addWidget(adminMessage, 0, 0, 2, 1);
    adminLayout->addWidget(adminList, 0, 1);
    adminLayout->addWidget(ipInformation, 1, 1);
    adminLayout->addWidget(btnSend2Admin, 2, 1, Qt::AlignRight);
    adminLayout->setColumnStretch(0, 1);
    adminLayout->setColumnStretch(1, 1);

    // "Complaint to Users": the addresses on the left, the message on the right.
    auto* usersPage = Named(new QWidget(pageControl_), "Complaint2Users");
    pageControl_->addTab(usersPage, QStringLiteral("Complaint to Users"));
    auto* usersLayout = new QGridLayout(usersPage);
    auto* userList = Group(usersPage, "gbUsersMailList", "Users mail list");
    cblUserMail_ = Named(new QListWidget(userList), "cblUserMail");
    (new QVBoxLayout(userList))->addWidget(cblUserMail_);
    auto* userMessage = Group(usersPage, "gbUserMessage", "Complaint message");
    auto* userMessageLayout = new QVBoxLayout(userMessage);
    eUserMsgSubject_ = Named(new QLineEdit(userMessage), "eUserMsgSubject");
    memoUserMsgText_ = Named(new QPlainTextEdit(userMessage), "memoUserMsgText");
    for (QPlainTextEdit* memo : {memoAdminComplaintMessage_, memoUserMsgText_})
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the text wraps
    cbUserMsgAppenSubj_ = CheckedBox(userMessage, "cbUserMsgAppenSubj", "Appned original subject");
    cbUserMsgIncOrigMsg_ = CheckedBox(userMessage, "cbUserMsgIncOrigMsg", "Include original message");
    userMessageLayout->addWidget(eUserMsgSubject_);
    userMessageLayout->addWidget(memoUserMsgText_);
    userMessageLayout->addWidget(cbUserMsgAppenSubj_);
    userMessageLayout->addWidget(cbUserMsgIncOrigMsg_);
    auto* btnSend2User = Named(new QPushButton(usersPage), "btnSend2User");
    ui::Bind(btnSend2User, sendUserComplaint_);
    usersLayout->addWidget(userList, 0, 0);
    usersLayout->addWidget(userMessage, 0, 1);
    usersLayout->addWidget(btnSend2User, 1, 1, Qt::AlignRight);
    // The columns divide the width 2 to 3, so of 500 spare pixels the addresses would get about
    // 200 and the message about 300.
    usersLayout->setColumnStretch(0, 2);
    usersLayout->setColumnStretch(1, 3);

    // "Send error message": the template, read-only.
    auto* errorPage = Named(new QWidget(pageControl_), "SendErrorMessage");
    pageControl_->addTab(errorPage, QStringLiteral("Send error message"));
    auto* errorLayout = new QVBoxLayout(errorPage);
    auto* errorMessage = Group(errorPage, "gbErrorMessage", "Error message");
    mErrMsgText_ = Named(new QPlainTextEdit(errorMessage), "mErrMsgText");
    mErrMsgText_->setReadOnly(true);
    mErrMsgText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(errorMessage))->addWidget(mErrMsgText_);
    auto* btnSendErrMsg = Named(new QPushButton(errorPage), "btnSendErrMsg");
    ui::Bind(btnSendErrMsg, sendErrMsg_);
    errorLayout->addWidget(errorMessage);
    errorLayout->addWidget(btnSendErrMsg, 0, Qt::AlignRight);

    auto* btnClose = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnClose");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // The button closes the window with the Cancel result and is also registered as the form's
    // cancel button.
    SetModalResult(btnClose, ui::ModalResult::Cancel);
    SetCancelButton(btnClose);
    resize(760, 440);

    // These two calls come after the last control has been created and named. A control added to
    // the window belongs above this point. FormCreate follows them, so the template texts are
    // filled in last.
    new FormTranslator(this);
    Loaded();

    FormCreate();
    check_->OnExecute = [this] { CheckExecute(); };
    sendAdminComplaint_->OnExecute = [this] { SendAdminComplaintExecute(); };
    sendUserComplaint_->OnExecute = [this] { SendUserComplaintExecute(); };
    sendErrMsg_->OnExecute = [this] { SendErrMsgExecute(); };
    // itemChanged reports any change to an item, not just a click on its box. Code that fills the
    // lists must therefore block signals or it will run ListClickCheck.
    connect(clbAdminMailList_, &QListWidget::itemChanged, this,
            [this] { ListClickCheck(clbAdminMailList_, sendAdminComplaint_); });
    connect(cblUserMail_, &QListWidget::itemChanged, this,
            [this] { ListClickCheck(cblUserMail_, sendUserComplaint_); });
}

// Runs once, from the constructor. OnShow does not reload the templates, so a subject or text the
// user edits is still there when the window is shown for the next message.
void TComplaintForm::FormCreate()
{
    // The templates sit beside "error.txt"; without a data folder the window keeps the defaults.
    const std::filesystem::path& folder = sender_.Environment().dataFolder;
    // An empty folder returns the defaults without touching the disk. Otherwise the file name is
    // appended to the folder and the defaults go along to LoadTemplate as the fallback content.
    const auto load = [&](const char* file, const MessageTemplate& defaults) {
        return folder.empty() ? defaults : LoadTemplate(folder / file, true, defaults);
    };
    const MessageTemplate admin = load("admin.txt", DefaultAdminTemplate());
    eAdminSubjMsg_->setText(Q(admin.Subject));
    SetMemoLines(memoAdminComplaintMessage_, admin.Lines);
    const MessageTemplate user = load("user.txt", DefaultUserTemplate());
    eUserMsgSubject_->setText(Q(user.Subject));
    SetMemoLines(memoUserMsgText_, user.Lines);
    // The error text comes from the sender, not from a file read here, and the memo is a read-only
    // view of it.
    SetMemoLines(mErrMsgText_, sender_.ErrorTemplate());
}

// All fields must be stored before ShowModal, because OnShow reads the message text to build the
// route and the user addresses. Setting them later would show the addresses of the previous
// message.
void TComplaintForm::ShowFor(const ComplaintFields& fields)
{
    // MessageText() gives access to the text held by the sender, so this assignment replaces the
    // message there and not in a copy owned by the window.
    commands_.MessageText() = fields.MessageText;
    commands_.SenderText = fields.SenderText;
    commands_.DateText = fields.DateText;
    commands_.AccountId = fields.AccountId;
    commands_.MessageNumber = fields.MessageNumber;
    commands_.OwnEmail = fields.OwnEmail;
    commands_.OriginalSubject = fields.OriginalSubject;
    ShowModal();
}

// The window is reused for many messages, so what the last one left in the route, the whois answer
// and both address lists is cleared before the new message is read.
void TComplaintForm::OnShow()
{
    pageControl_->setCurrentIndex(0);
    cbIPList_->clear();
    memoIPInformation_->clear();
    clbAdminMailList_->clear();
    cblUserMail_->clear();
    for (const std::string& address : MessageRoute(commands_.MessageText()))
        cbIPList_->addItem(Q(address));
    // With three route addresses the first is selected and Check is enabled. With none the index
    // is -1 and Check stays disabled, so CheckExecute is not offered without an address.
    cbIPList_->setCurrentIndex(cbIPList_->count() > 0 ? 0 : -1);
    check_->SetEnabled(cbIPList_->count() > 0);
    // Filling the list is no click: the complaint action keeps its state.
    const QSignalBlocker quiet(cblUserMail_);
    AddUnchecked(cblUserMail_, UserAddresses(commands_.MessageText()));
}

// Asks whois about the selected route address. The answer reaches the memo through the callback,
// while the administrator addresses found come back as the return value. Both controls are cleared
// before the call, since clearing the memo afterwards would wipe the answer just written. If the
// callback is not called, the memo stays blank.
void TComplaintForm::CheckExecute()
{
    memoIPInformation_->clear();
    clbAdminMailList_->clear();
    const std::vector<std::string> addresses =
        commands_.Check(cbIPList_->currentText().toStdString(),
                        [this](const std::string& whoisText) { memoIPInformation_->setPlainText(Q(whoisText)); });
    // Blocks itemChanged until the function returns; otherwise every address added would run
    // ListClickCheck on a list that is still being filled.
    const QSignalBlocker quiet(clbAdminMailList_);
    AddUnchecked(clbAdminMailList_, addresses);
}

// Counts afresh on every change instead of tracking clicks. With two addresses checked, clearing
// one leaves the action enabled, and clearing the second disables it.
void TComplaintForm::ListClickCheck(QListWidget* list, ui::Action* action)
{
    action->SetEnabled(!CheckedAddresses(list).empty());
}

void TComplaintForm::SendAdminComplaintExecute()
{
    // The braces fill the complaint in the order subject, text lines, append the original subject,
    // include the original message. The two flags are both booleans, so swapping them would still
    // compile. Everything is read at the moment of sending, so the user's last edits count.
    commands_.SendAdminComplaint({eAdminSubjMsg_->text().toStdString(), MemoLines(memoAdminComplaintMessage_),
                                  cbAdminAppSubj_->isChecked(), cbAdminIncOrigMes_->isChecked()},
                                 CheckedAddresses(clbAdminMailList_));
}

void TComplaintForm::SendUserComplaintExecute()
{
    // Same field order as for the administrators, but with the controls and checked addresses of
    // the users page.
    commands_.SendUserComplaint({eUserMsgSubject_->text().toStdString(), MemoLines(memoUserMsgText_),
                                 cbUserMsgAppenSubj_->isChecked(), cbUserMsgIncOrigMsg_->isChecked()},
                                CheckedAddresses(cblUserMail_));
}

void TComplaintForm::SendErrMsgExecute()
{
    // Nothing is read from the window here; the message fields stored by ShowFor are already in
    // the commands.
    commands_.SendErrorMessage();
}

} // namespace ntg
