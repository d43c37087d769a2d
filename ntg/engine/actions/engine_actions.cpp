#include "ntg/engine/actions/engine_actions.h"

#include "ntg/engine/complaints/complaint_sender.h"
#include "ntg/engine/complaints/messaging.h"
#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/jobs/mail_jobs.h"
#include "ntg/engine/mailbox/session_factory.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/records/password_scrambling.h"
#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/dialup.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/engine/settings/status_caption.h"
#include "ntg/engine/settings/system_helpers.h"
#include "ntg/engine/settings/translator.h"
#include "platform/dataset/table.h"
#include "platform/inet/web_address.h"
#include "platform/mime/mime.h"
#include "platform/text/text.h"

#include <algorithm>
#include <initializer_list>

namespace ntg {
namespace {

using dataset::RowId;
using dataset::Table;

constexpr int kInBoxItem = 0;
constexpr int kDelBoxItem = 1;

// The hour-glass for as long as it lives.
class BusyScope {
public:
    explicit BusyScope(JobHost& host) : host_(host) { host_.SetBusy(true); }
    ~BusyScope() { host_.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    JobHost& host_;
};

void SetAll(const CommandSet& set, std::initializer_list<const char*> names, bool enabled) {
    for (const char* name : names) set[name].SetEnabled(enabled);
}

std::optional<RowId> RowWithId(const Table& table, std::int64_t id) {
    for (const RowId row : table.AllRows())
        if (table.Field(row, "id").AsInteger() == id) return row;
    return std::nullopt;
}

} // namespace

std::string CountCaption(std::string_view caption, std::optional<std::size_t> count) {
    std::string result(caption.substr(0, caption.find('(')));
    if (count) result += "(" + std::to_string(*count) + ")";
    return result;
}

std::string RetrievedBodyText(const std::vector<std::string>& messageLines) {
    const auto headerEnd = std::find(messageLines.begin(), messageLines.end(), std::string());
    const std::vector<std::string> header(messageLines.begin(), headerEnd);
    std::string result = mime::JoinLines(TMessaging::DecodedHeaderLines(header), true);
    result += "\n\r";
    result += TMessaging::DecodedTextBody(mime::ParseMessage(messageLines));
    return result;
}

EngineActions::EngineActions(ActionEnvironment environment) : env_(std::move(environment)), account_(env_.dm) {
    // The module's commands: name, caption, category, image.
    const struct {
        const char* name;
        const char* caption;
        const char* category;
        int image;
    } commands[] = {
        {"AddIdentity", "Add Identity", "Identities", -1},
        {"DeleteIdentity", "Delete Identity", "Identities", -1},
        {"DefaultIdentity", "Set As Default", "Identities", -1},
        {"AutoLogin", "Auto login", "Identities", -1},
        {"Login", "Login", "Identities", -1},
        {"ChangeIdentities", "Change Identities", "Identities", -1},
        {"ChangePassword", "Change password", "Identities", -1},
        {"UpdateStatus", "UpdateStatus", "Identities", -1},
        {"ReceiveIdentityMail", "Receive Mail", "Identities", 0},
        {"ProcessMail", "Process Mail", "Identities", 1},
        {"RunMailClient", "Process&&Run", "Identities", 5},
        {"AddAccount", "Add", "Accounts", -1},
        {"DeleteAccount", "Delete", "Accounts", 5},
        {"ApplyAcc", "Apply", "Accounts", -1},
        {"Test", "Test", "Accounts", -1},
        {"AddFriends", "Add", "Friends", -1},
        {"FriendsRemove", "Remove", "Friends", -1},
        {"AddBlackList", "Add", "BlackList", -1},
        {"BlackListRemove", "Remove", "BlackList", -1},
        {"AddToFilter", "Add to filter", "InBox", -1},
        {"RetrieveBody", "Retrieve body", "InBox", -1},
        {"Complain", "Complain", "InBox", -1},
        {"DelRetrieveBody", "Retrieve body", "Friends", -1},
        {"DelBoxComplain", "Complain", "Friends", -1},
        {"CustomizeActionBars", "&Settings", "Settings", 2},
        {"Brisklet", "Brisklet", "Misc", 3},
        {"Tallyvane", "Tallyvane", "Misc", 4},
    };
    for (const auto& spec : commands) dm_.Add(spec.name, spec.caption, spec.category, spec.image);
    DataModule& dm = env_.dm;

    dm_["AddIdentity"].execute = [this] {
        // The first identity becomes the default one (see the identities listener below).
        const auto posted = env_.dm.cdsIdentities.Append(env_.dm.cdsIdentities.NewRecord());
        ShowPostProblems(posted.message, posted.save_error);
    };
    dm_["DeleteIdentity"].execute = [this] { DeleteIdentity(); };
    dm_["DefaultIdentity"].execute = [this] { MarkDefault(); };
    dm_["AutoLogin"].execute = [this] { ToggleAutoLogin(); };
    dm_["Login"].execute = [this] { Login(); };
    dm_["ChangeIdentities"].execute = [this] {
        env_.dm.AutoLoginFound = false;
        Login();
    };
    dm_["UpdateStatus"].execute = [this] {
        UpdateStatus(env_.views, env_.translator, env_.dm.UserName, env_.clock);
    };
    dm_["ChangePassword"].execute = [this] { ChangePassword(); };
    dm_["ReceiveIdentityMail"].execute = [this] { env_.jobs.ReceiveIdentityMail(); };
    dm_["ProcessMail"].execute = [this] { env_.jobs.ProcessMail(); };
    dm_["RunMailClient"].execute = [this] { env_.jobs.RunMailClient(); };
    dm_["AddAccount"].execute = [this] { AddAccount(); };
    dm_["DeleteAccount"].execute = [this] { DeleteAccount(); };
    dm_["ApplyAcc"].execute = [this] { ApplyAccount(); };
    dm_["Test"].execute = [this] { TestAccount(); };
    dm_["AddFriends"].execute = [this] { env_.windows.EditNewRow(ListPage::Friends); };
    dm_["AddBlackList"].execute = [this] { env_.windows.EditNewRow(ListPage::BlackList); };
    dm_["FriendsRemove"].execute = [this] { RemoveCurrent(env_.dm.cdsFriends); };
    dm_["BlackListRemove"].execute = [this] { RemoveCurrent(env_.dm.cdsBlackList); };
    dm_["AddToFilter"].execute = [this] {
        const auto row = env_.dm.cdsInBox.Current();
        if (!row) return;
        ModalScope modal(modals_);
        env_.windows.AddToFilter(env_.dm.cdsInBox.Field(*row, "header").AsText());
    };
    dm_["RetrieveBody"].execute = [this] { RetrieveBody(env_.dm.cdsInBox, true); };
    dm_["DelRetrieveBody"].execute = [this] { RetrieveBody(env_.dm.cdsDelBox, false); };
    dm_["Complain"].execute = [this] { Complain(env_.dm.cdsInBox); };
    dm_["DelBoxComplain"].execute = [this] { Complain(env_.dm.cdsDelBox); };
    dm_["CustomizeActionBars"].execute = [this] {
        ModalScope modal(modals_);
        env_.windows.ShowSettings();
    };
    dm_["Brisklet"].execute = [this] { OpenProductPage(env_.briskletPage); };
    dm_["Tallyvane"].execute = [this] { OpenProductPage(env_.tallyvanePage); };

    dm_["DeleteIdentity"].update = [this] {
        dm_["DeleteIdentity"].SetEnabled(env_.dm.cdsIdentities.Count() > 0);
    };
    dm_["DefaultIdentity"].update = [this] {
        const Table& identities = env_.dm.cdsIdentities;
        const bool any = identities.Count() > 0;
        const auto current = identities.Current();
        dm_["DefaultIdentity"].SetEnabled(any && current && !identities.Field(*current, "default").AsBoolean());
        // Automatic log-in can be switched while there is somebody to log in.
        dm_["AutoLogin"].SetEnabled(any);
    };
    const auto processUpdate = [this] {
        const bool can = env_.dm.cdsDelBox.Count() > 0 && env_.jobs.CanStartJob();
        dm_["ProcessMail"].SetEnabled(can);
        dm_["RunMailClient"].SetEnabled(can);
    };
    dm_["ProcessMail"].update = processUpdate;
    dm_["RunMailClient"].update = processUpdate;
    dm_["DeleteAccount"].update = [this] { dm_["DeleteAccount"].SetEnabled(env_.dm.cdsAccounts.Count() > 0); };

    for (const auto& [name, caption] : {std::pair{"Move2DelBox", "Move to DelBox"},
                                        {"Add2Friends", "Add to friends"},
                                        {"Add2Blacklist", "Add to blacklist"},
                                        {"SelectAll", "Select all"},
                                        {"UnSelectAll", "UnSelect all"},
                                        {"SendErrorMsg", "Send error message"},
                                        {"SendErrorMsgAndDel", "Send error message && delete"}})
        inbox_.Add(name, caption);
    delbox_.Add("MoveToInBox", "Move to InBox").SetEnabled(false);
    filterFrame_.Add("FilterGrid", "");
    filterFrame_.Add("RuleGrid", "");
    SetAll(dm_, {"AddToFilter", "RetrieveBody", "Complain", "DelRetrieveBody"}, false);

    Follow(dm.cdsInBox, [this] { InBoxDataChange(); });
    Follow(dm.cdsDelBox, [this] { DelBoxDataChange(); });
    Follow(dm.cdsFriends, [this] { FriendsDataChange(); });
    Follow(dm.cdsBlackList, [this] { BlackListDataChange(); });
    // Whoever adds the first identity (this module or the chooser's "New
    // identity") makes it the default one.
    subscriptions_.emplace_back(&dm.cdsIdentities, dm.cdsIdentities.Subscribe([this](const dataset::Change& change) {
        Table& identities = env_.dm.cdsIdentities;
        if (change.kind != dataset::Change::Kind::RowAppended || identities.TotalCount() != 1 || !change.row) return;
        const auto posted = identities.SetField(*change.row, "default", true);
        ShowPostProblems(posted.message, posted.save_error);
    }));
    accountToken_ = account_.Subscribe([this] { AccountsDataChange(); });

    InBoxDataChange();
    DelBoxDataChange();
    FriendsDataChange();
    BlackListDataChange();
    AccountsDataChange();
}

EngineActions::~EngineActions() {
    account_.Unsubscribe(accountToken_);
    for (const auto& [table, token] : subscriptions_) table->Unsubscribe(token);
}

void EngineActions::Follow(Table& table, std::function<void()> handler) {
    auto inBatch = std::make_shared<bool>(false);
    subscriptions_.emplace_back(&table, table.Subscribe([handler = std::move(handler), inBatch](const dataset::Change& change) {
        using Kind = dataset::Change::Kind;
        if (change.kind == Kind::BatchBegin) {
            *inBatch = true;
            return;
        }
        if (change.kind == Kind::BatchEnd) *inBatch = false;
        if (!*inBatch) handler();
    }));
}

// --- Editing switch and data-change handlers -----------------------------------

void EngineActions::EnableEditing(bool enabled) {
    SetAll(dm_,
           {"AddToFilter", "RetrieveBody", "Complain", "DelRetrieveBody", "ReceiveIdentityMail", "ProcessMail",
            "RunMailClient", "CustomizeActionBars", "AddAccount", "DeleteAccount", "ApplyAcc", "AddBlackList",
            "BlackListRemove", "FriendsRemove", "AddFriends"},
           enabled);
    SetAll(inbox_, {"Move2DelBox", "Add2Friends", "Add2Blacklist", "SelectAll", "UnSelectAll"}, enabled);
    SetAll(delbox_, {"MoveToInBox"}, enabled);
    SetAll(filterFrame_, {"FilterGrid", "RuleGrid"}, enabled);
    env_.filters.EnableEditing(enabled);
    DelBoxDataChange();
    InBoxDataChange();
    BlackListDataChange();
    FriendsDataChange();
    AccountsDataChange();
}

bool EngineActions::Idle() const { return env_.dm.Stopped && env_.jobs.CanStartJob(); }

void EngineActions::InBoxDataChange() {
    const std::size_t rows = env_.dm.cdsInBox.Count();
    const std::string caption = env_.views.ModeCaption(kInBoxItem);
    if (rows == 0) {
        SetAll(dm_, {"AddToFilter", "RetrieveBody", "Complain"}, false);
        SetAll(inbox_, {"Move2DelBox", "Add2Friends", "Add2Blacklist", "SelectAll", "UnSelectAll", "SendErrorMsg",
                        "SendErrorMsgAndDel"},
               false);
        env_.views.SetModeCaption(kInBoxItem, CountCaption(caption, std::nullopt));
        return;
    }
    if (env_.views.SelectedCount(MessageBox::InBox) < 1) {
        if (Idle()) SetAll(dm_, {"AddToFilter", "RetrieveBody", "Complain"}, true);
        SetAll(inbox_, {"SendErrorMsg", "SendErrorMsgAndDel"}, false);
    } else {
        SetAll(dm_, {"AddToFilter", "RetrieveBody", "Complain"}, false);
        SetAll(inbox_, {"SendErrorMsg", "SendErrorMsgAndDel"}, true);
    }
    if (Idle()) SetAll(inbox_, {"Move2DelBox", "Add2Friends", "Add2Blacklist", "SelectAll", "UnSelectAll"}, true);
    env_.views.SetModeCaption(kInBoxItem, CountCaption(caption, rows));
}

void EngineActions::DelBoxDataChange() {
    const std::size_t rows = env_.dm.cdsDelBox.Count();
    const std::string caption = env_.views.ModeCaption(kDelBoxItem);
    if (rows == 0) {
        SetAll(dm_, {"DelRetrieveBody", "DelBoxComplain"}, false);
        SetAll(delbox_, {"MoveToInBox"}, false);
        env_.views.SetModeCaption(kDelBoxItem, CountCaption(caption, std::nullopt));
        return;
    }
    if (env_.views.SelectedCount(MessageBox::DelBox) < 1) {
        if (Idle()) dm_["DelRetrieveBody"].SetEnabled(true);
        dm_["DelBoxComplain"].SetEnabled(true);
    } else {
        SetAll(dm_, {"DelRetrieveBody", "DelBoxComplain"}, false);
    }
    if (Idle()) SetAll(delbox_, {"MoveToInBox"}, true);
    env_.views.SetModeCaption(kDelBoxItem, CountCaption(caption, rows));
}

void EngineActions::FriendsDataChange() {
    if (env_.dm.cdsFriends.Count() == 0)
        dm_["FriendsRemove"].SetEnabled(false);
    else if (Idle())
        dm_["FriendsRemove"].SetEnabled(true);
}

void EngineActions::BlackListDataChange() {
    if (env_.dm.cdsBlackList.Count() == 0)
        dm_["BlackListRemove"].SetEnabled(false);
    else if (Idle())
        dm_["BlackListRemove"].SetEnabled(true);
}

void EngineActions::AccountsDataChange() {
    dm_["ApplyAcc"].SetEnabled(account_.Pending());
    dm_["Test"].SetEnabled(!account_.Pending());
}

void EngineActions::UpdateAll() { dm_.UpdateAll(); }

void EngineActions::TimerFired() {
    // A modal window may have made an identity current before its password was
    // checked, and a pending account row is not what the check would read.
    if (modals_.Open() || account_.Pending()) return;
    if (env_.timerJobs)
        env_.timerJobs();
    else
        env_.jobs.TimerFired();
}

// --- Log-in and identities ------------------------------------------------------

void EngineActions::Login() {
    DataModule& dm = env_.dm;
    Table& identities = dm.cdsIdentities;
    if (dm.AutoLoginFound) {
        if (const auto current = identities.Current()) {
            dm.IdentityId = static_cast<int>(identities.Field(*current, "id").AsInteger());
            dm.UserName = identities.Field(*current, "username").AsText();
            dm.LoginCancelled = false;
        }
    } else {
        const int previous = dm.IdentityId;
        bool chosen = false;
        {
            ModalScope modal(modals_);
            chosen = env_.windows.ChooseIdentity();
        }
        TakeChosenIdentity(chosen, previous);
    }
    if (!dm.LoginCancelled) MarkDefault();
    dm_["UpdateStatus"].Run();
}

bool EngineActions::TakeChosenIdentity(bool chosen, int previousId) {
    DataModule& dm = env_.dm;
    Table& identities = dm.cdsIdentities;
    const auto current = identities.Current();
    if (chosen && current && identities.Field(*current, "id").AsInteger() > 0) {
        dm.IdentityId = static_cast<int>(identities.Field(*current, "id").AsInteger());
        dm.UserName = identities.Field(*current, "username").AsText();
        dm.LoginCancelled = false;
        return true;
    }
    // The chooser made other identities current while the user picked; the
    // one logged in before stays, and so do its accounts.
    if (previousId > 0) {
        if (const auto row = RowWithId(identities, previousId); row && identities.SetCurrent(*row)) return true;
    }
    dm.IdentityId = -1;
    dm.UserName.clear();
    dm.LoginCancelled = true;
    return false;
}

void EngineActions::MarkDefault() {
    Table& identities = env_.dm.cdsIdentities;
    const auto current = identities.Current();
    if (!current) return;
    // Only one identity is the default: the chooser would select the last one marked.
    for (const RowId row : identities.AllRows()) {
        if (row == *current || !identities.Field(row, "default").AsBoolean()) continue;
        const auto posted = identities.SetField(row, "default", false);
        ShowPostProblems(posted.message, posted.save_error);
    }
    if (!identities.Field(*current, "default").AsBoolean()) {
        const auto posted = identities.SetField(*current, "default", true);
        ShowPostProblems(posted.message, posted.save_error);
    }
}

void EngineActions::DeleteIdentity() {
    DataModule& dm = env_.dm;
    Table& identities = dm.cdsIdentities;
    if (!YesNo(Translate("SettingsForm.Deletequestion", "Are you sure?"),
               Translate("SettingsForm.DeleteIdentities", "Delete Identities")))
        return;
    const auto current = identities.Current();
    if (!current) return;
    // Its accounts stay in the accounts file.
    const auto deletedId = identities.Field(*current, "id").AsInteger();
    if (const auto deleted = identities.Delete(*current); !deleted) {
        Error(deleted.error, Translate("Error", "Error"));
        return;
    }
    const int previous = deletedId == dm.IdentityId ? -1 : dm.IdentityId;
    if (previous < 0) {
        dm.IdentityId = -1;
        dm.UserName.clear();
    }
    bool chosen = false;
    {
        ModalScope modal(modals_);
        chosen = env_.windows.ChooseIdentity();
    }
    if (!chosen) {
        env_.windows.CloseMainWindow();
        return;
    }
    if (TakeChosenIdentity(true, previous)) MarkDefault();
    dm_["UpdateStatus"].Run();
}

void EngineActions::ToggleAutoLogin() {
    Table& identities = env_.dm.cdsIdentities;
    const auto current = identities.Current();
    if (!current) return;
    const bool wasOn = identities.Field(*current, "AutoLogin").AsBoolean();
    for (const RowId row : identities.AllRows()) {
        if (row == *current || !identities.Field(row, "AutoLogin").AsBoolean()) continue;
        const auto posted = identities.SetField(row, "AutoLogin", false);
        ShowPostProblems(posted.message, posted.save_error);
    }
    const auto posted = identities.SetField(*current, "AutoLogin", !wasOn);
    ShowPostProblems(posted.message, posted.save_error);
}

void EngineActions::ChangePassword() {
    Table& identities = env_.dm.cdsIdentities;
    const auto current = identities.Current();
    if (!current) return;
    const std::string userName = identities.Field(*current, "username").AsText();
    std::optional<std::string> given;
    {
        ModalScope modal(modals_);
        given = env_.windows.AskCurrentPassword(userName);
    }
    if (!given) return;
    if (*given != ClearPassword(identities.Field(*current, "password").TextView(), userName)) {
        Error(Translate("PleaseEnterValidPpassword", "Please enter valid identity password"),
              Translate("InvalidPassword", "Invalid password"));
        return;
    }
    std::optional<std::string> chosen;
    {
        ModalScope modal(modals_);
        chosen = env_.windows.ChangePassword();
    }
    if (!chosen || text::Trim(*chosen).empty()) return;
    // The table's hook scrambles it with the user name as key, or refuses it.
    const auto posted = identities.SetField(*current, "password", kClearPasswordMark + *chosen);
    ShowPostProblems(posted.message, posted.save_error);
}

// --- Accounts ---------------------------------------------------------------------

void EngineActions::AddAccount() {
    account_.Insert();
    account_.SetField("port", 110);
    account_.SetField("authtype", "Login");
    account_.SetField("description", Translate("NewAccountName", "<New account>"));
}

void EngineActions::DeleteAccount() {
    // A new row that is not stored yet is only dropped.
    if (account_.GetState() == AccountEdit::State::Insert) {
        account_.Cancel();
        return;
    }
    account_.Cancel();
    RemoveCurrent(env_.dm.cdsAccounts);
}

void EngineActions::ApplyAccount() { PostAccount(); }

dataset::PostResult EngineActions::PostAccount() {
    dataset::PostResult posted = account_.Post();
    ShowPostProblems(posted.message, posted.save_error);
    return posted;
}

void EngineActions::TestAccount() {
    if (!ServerTestAllowed()) return;
    const auto current = env_.dm.cdsAccounts.Current();
    if (!current) return;
    const auto account = env_.dm.cdsAccounts.Get(*current);

    ServerTest test;
    test.protocol = (*account)["proto"].AsText();
    test.protocolName = test.protocol;
    test.host = (*account)["host"].AsText();
    test.port = std::to_string((*account)["port"].AsInteger());
    test.user = (*account)["login"].AsText();
    test.password = ClearPassword((*account)["password"].TextView(), test.user);
    test.auth = MailboxAuth::UserPass;
    if (!env_.settings.BuiltInSmtp) {
        ServerTest::Smtp smtp;
        smtp.host = (*account)["smtp_host"].AsText();
        smtp.port = std::to_string((*account)["smtp_host_port"].AsInteger());
        if (env_.policy.SmtpAuthentication() && (*account)["SMTPAuth"].AsBoolean()) {
            smtp.user = (*account)["SMTPUsername"].AsText();
            smtp.password = ClearPassword((*account)["SMTPPassword"].TextView(), smtp.user);
        }
        test.smtp = smtp;
    }
    ReportServerTest(test);
}

void EngineActions::TestServers(const ServerTest& test) {
    if (ServerTestAllowed()) ReportServerTest(test);
}

bool EngineActions::ServerTestAllowed() {
    if (!Online()) {
        Warning(Translate("NoConnection", "Build the connection please"), "");
        return false;
    }
    return !MailClientBlocks();
}

void EngineActions::ReportServerTest(const ServerTest& test) {
    ServerTestReport report;
    {
        BusyScope busy(env_.host);
        report = RunServerTest(test, env_.translator, env_.createSession);
    }
    Information(report.text, Translate("TEST_INFO", "TEST INFO"));
}

std::optional<dataset::Record> EngineActions::OwnAccount(std::int64_t accountId) const {
    const Table& accounts = env_.dm.cdsAccounts;
    for (const RowId row : accounts.AllRows()) {
        if (accounts.Field(row, "id").AsInteger() == accountId &&
            accounts.Field(row, "identity").AsInteger() == env_.dm.IdentityId)
            return accounts.Get(row);
    }
    return std::nullopt;
}

// --- In-box and DelBox --------------------------------------------------------------

void EngineActions::RetrieveBody(Table& box, bool dial) {
    const auto current = box.Current();
    if (!current) return;
    const dataset::Record row = *box.Get(*current);
    std::optional<std::string> body;
    {
        BusyScope busy(env_.host);
        std::optional<DialScope> dialled;
        if (dial) dialled.emplace(env_.dialer);
        body = FetchBodyText(row);
    }
    if (!body) {
        // The stored header stays: it is still right, whatever the server did.
        Error(Translate("ntgComplaint.RetriveMessageError", "Retrive message error"),
              Translate("ntgComplaint.Error", "Error"));
        return;
    }
    const auto posted = box.SetField(*current, "header", *body);
    ShowPostProblems(posted.message, posted.save_error);
}

std::optional<std::string> EngineActions::FetchBodyText(const dataset::Record& row) {
    const std::int64_t accountId = row["idaccount"].AsInteger();
    const auto account = OwnAccount(accountId);
    if (!account) return std::nullopt;
    const std::string protocol = (*account)["proto"].AsText();
    std::unique_ptr<MailboxSession> session =
        env_.createSession ? env_.createSession(protocol) : CreateMailboxAdapter(protocol);
    if (!session) return std::nullopt;
    ConfigureSession(*session, *account);
    if (!session->Login()) return std::nullopt;
    // The number the check saw may belong to another message by now.
    const auto number =
        env_.jobs.LocateMessage(*session, accountId, static_cast<int>(row["messagenum"].AsInteger()));
    if (!number || !session->Retr(*number)) return std::nullopt;
    // Closed without a log-out: nothing was changed in the mailbox.
    return RetrievedBodyText(session->FullResult);
}

void EngineActions::Complain(Table& box) {
    const auto current = box.Current();
    if (!current) return;
    const dataset::Record row = *box.Get(*current);
    ComplaintFields fields;
    fields.MessageText = row["header"].AsText();
    fields.SenderText = row["from"].AsText();
    fields.DateText = DateText(row["date"]);
    fields.AccountId = row["idaccount"].AsInteger();
    fields.MessageNumber = static_cast<int>(row["messagenum"].AsInteger());
    if (const auto account = OwnAccount(fields.AccountId)) fields.OwnEmail = (*account)["email"].AsText();
    fields.OriginalSubject = row["subject"].AsText();
    ModalScope modal(modals_);
    env_.windows.Complain(fields);
}

void EngineActions::RemoveCurrent(Table& table) {
    const auto current = table.Current();
    if (!current) return;
    if (const auto removed = table.Delete(*current); !removed) Error(removed.error, Translate("Error", "Error"));
}

void EngineActions::OpenProductPage(const std::string& address) {
    if (!inet::IsWebAddress(address)) {
        Error(Translate("NoWebAddress", "This is no web address: ") + address, Translate("Error", "Error"));
        return;
    }
    env_.windows.OpenUrl(address);
}

// --- Helpers ---------------------------------------------------------------------------

bool EngineActions::Online() const { return !env_.isOnline || env_.isOnline(); }

bool EngineActions::MailClientBlocks() {
    if (env_.mailClientRunning) return env_.mailClientRunning();
    ModalScope modal(modals_);
    return MailClientRunning(env_.translator, env_.prompter);
}

std::string EngineActions::Translate(std::string_view key, std::string_view fallback) const {
    return env_.translator.Translate(key, fallback);
}

void EngineActions::ShowPostProblems(const std::string& message, const std::string& saveError) {
    if (!message.empty()) Error(message, Translate("Error", "Error"));
    if (!saveError.empty()) Error(saveError, Translate("Error", "Error"));
}

void EngineActions::Error(const std::string& text, const std::string& caption) {
    ModalScope modal(modals_);
    env_.prompter.Error(text, caption);
}

void EngineActions::Warning(const std::string& text, const std::string& caption) {
    ModalScope modal(modals_);
    env_.prompter.Warning(text, caption);
}

void EngineActions::Information(const std::string& text, const std::string& caption) {
    ModalScope modal(modals_);
    env_.prompter.Information(text, caption);
}

bool EngineActions::YesNo(const std::string& text, const std::string& caption) {
    ModalScope modal(modals_);
    return env_.prompter.YesNo(text, caption);
}

} // namespace ntg
