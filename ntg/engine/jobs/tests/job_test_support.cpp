/*
 * Lets a test drive the mail jobs against scripted parts instead of a real server and real
 * windows. UseFakeServer installs a session maker; its sessions work directly on the mailboxes
 * held by FakeServer, so a deletion by one session is seen by the next, and their entries share
 * one log. The rig hands the engine callbacks that read the rig's fields when they are called, so
 * a test may change those fields after construction. The Add functions of the rig append rows
 * straight to the tables and throw when a row is refused. The scripted windows answer from queues
 * and record what was asked.
 */
#include "ntg/engine/jobs/tests/job_test_support.h"

#include "ntg/engine/mailbox/session_factory.h"
#include "platform/mime/mime.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace ntg::jobtest {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "job-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer; only afterwards does the pattern hold the real folder name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code form reports a failed removal instead of throwing, since an exception leaving
    // a destructor would end the program.
    std::filesystem::remove_all(path_, ec);
}

// --- Scripted mailboxes ------------------------------------------------------

FakeServer::Mailbox& FakeServer::Add(const std::string& login, const std::string& password,
                                     std::vector<std::string> messages) {
    // A login that already exists is reused: its password is replaced and the new messages follow
    // the old ones. Adding further logins leaves the returned reference valid, because map entries
    // do not move.
    Mailbox& box = boxes[login];
    box.password = password;
    for (auto& message : messages) {
        box.messages.push_back(std::move(message));
        // The counter belongs to the server, not to the mailbox, so no two messages share a uid:
        // two messages for one login get uid1 and uid2, and the next login starts at uid3.
        box.uids.push_back("uid" + std::to_string(nextUid++));
    }
    return box;
}

void FakeServer::RemoveMessage(const std::string& login, int number) {
    // An unknown login throws here. The number itself is not checked and must lie between 1 and
    // the message count.
    Mailbox& box = boxes.at(login);
    box.messages.erase(box.messages.begin() + (number - 1));
    // Messages and uids are parallel lists, so both must lose the same index. Later messages move
    // down: after removing 2 of 3, the former message 3 is number 2.
    box.uids.erase(box.uids.begin() + (number - 1));
}

void FakeSession::Log(const std::string& op, int number) {
    std::string entry = Username + " " + op;
    // Number 0 stands for "no number": the entries read "alice STAT" but "alice RETR 2".
    if (number) {
        entry += ' ';
        entry += std::to_string(number);
    }
    server_.log.push_back(std::move(entry));
}

bool FakeSession::Known(int number) const {
    // A marked message stays in the list until Logout, so the others keep their numbers, but it
    // can no longer be addressed itself. With three messages and 2 marked, 1 and 3 are known; 0, 2
    // and 4 are not.
    return box_ && number >= 1 && static_cast<std::size_t>(number) <= box_->messages.size() &&
           !marked_.contains(number);
}

bool FakeSession::Login() {
    Log("LOGIN");
    const auto box = server_.boxes.find(Username);
    // The session keeps a pointer into the server's map rather than a copy, so it sees changes a
    // test makes meanwhile. A wrong login or password leaves it null, which makes the other
    // operations fail.
    box_ = box != server_.boxes.end() && box->second.password == Password ? &box->second : nullptr;
    return box_ != nullptr;
}

void FakeSession::Logout() {
    Log("LOGOUT");
    if (!box_) return;
    // The server removes the marked messages, the highest number first.
    for (auto number = marked_.rbegin(); number != marked_.rend(); ++number) {
        // Going downwards keeps the remaining marks valid. With 1 and 3 marked, index 2 goes
        // first, then index 0; the other way round, message 3 would already have become number 2.
        box_->messages.erase(box_->messages.begin() + (*number - 1));
        box_->uids.erase(box_->uids.begin() + (*number - 1));
    }
    marked_.clear();
    box_ = nullptr;
}

bool FakeSession::Reset() {
    // Dropping the marks is enough to undo the deletions, since Dele has not touched the mailbox
    // yet.
    marked_.clear();
    return box_ != nullptr;
}

bool FakeSession::Stat() {
    Log("STAT");
    if (!box_ || server_.failStat.contains(Username)) return false;
    // Marked messages still count here and in the size. On failure both fields keep their earlier
    // values.
    StatCount = static_cast<int>(box_->messages.size());
    StatSize = 0;
    for (const auto& message : box_->messages) StatSize += static_cast<std::int64_t>(message.size());
    return true;
}

bool FakeSession::List(int number) {
    // A number outside the mailbox gives success with no lines; false means only that nobody is
    // logged in.
    FullResult.clear();
    if (!box_) return false;
    for (std::size_t i = 0; i < box_->messages.size(); ++i)
        if (number == 0 || static_cast<std::size_t>(number) == i + 1)
            FullResult.push_back(std::to_string(i + 1) + " " + std::to_string(box_->messages[i].size()));
    return true;
}

bool FakeSession::Retr(int number) {
    Log("RETR", number);
    FullResult.clear();
    if (!Known(number) || server_.failRetr.contains(number)) return false;
    FullResult = mime::SplitLines(box_->messages[static_cast<std::size_t>(number) - 1]);
    return true;
}

bool FakeSession::Dele(int number) {
    Log("DELE", number);
    if (!Known(number)) return false;
    // The mark makes Known refuse the number from now on, so a second Dele of the same message
    // returns false.
    marked_.insert(number);
    return true;
}

bool FakeSession::Top(int number, int) {
    Log("TOP", number);
    // The hook comes before the lookup, so a message it removes is already gone when the number is
    // checked.
    if (server_.onTop) server_.onTop(number);
    FullResult.clear();
    if (!Known(number) || server_.failTop.contains(number)) return false;
    for (const auto& line : mime::SplitLines(box_->messages[static_cast<std::size_t>(number) - 1])) {
        FullResult.push_back(line);
        // The test follows the push, so the empty line that ends the header is part of the result
        // while the body is not.
        if (line.empty()) break;
    }
    return true;
}

bool FakeSession::Uidl(int number) {
    Log("UIDL", number);
    FullResult.clear();
    if (!box_ || !box_->uidl) return false;
    // The whole listing goes to FullResult as "1 uid1" and includes marked messages. A single
    // number is answered in ResultString as "+OK 1 uid1" and is refused when marked.
    if (number == 0) {
        for (std::size_t i = 0; i < box_->uids.size(); ++i)
            FullResult.push_back(std::to_string(i + 1) + " " + box_->uids[i]);
        return true;
    }
    if (!Known(number)) return false;
    ResultString = "+OK " + std::to_string(number) + " " + box_->uids[static_cast<std::size_t>(number) - 1];
    return true;
}

// --- The rig ---------------------------------------------------------------------

JobRig::JobRig(EditionPolicy policy) : dialer(settings, connections, &phonebook) {
    // The order of construction matters: the translate callback uses the translator, the filters'
    // stop callback uses the data module, and the jobs take all of them. The callbacks hold the
    // address of this rig.
    translator = std::make_unique<Translator>(TranslatorSetup{folder.path(), {folder.path()}, nullptr});
    auto translate = [this](std::string_view key, std::string_view fallback) {
        return translator->Translate(key, fallback);
    };
    dm = std::make_unique<DataModule>(DataModuleOptions{folder.path(), "", "", translate, nullptr, policy});
    FilterDataOptions filterOptions;
    filterOptions.folder = "";
    // The policy decides the rule vocabulary, so an edition with attachment checks gets Edition24
    // and any other Edition11.
    filterOptions.vocabulary = policy.AttachmentChecks() ? VocabularySet::Edition24 : VocabularySet::Edition11;
    filterOptions.translate = translate;
    filterOptions.stopped = [this] { return dm->Stopped; };
    filters = std::make_unique<TFilterDM>(filterOptions);

    JobEnvironment env{*dm, settings, *translator, dialer, host, status, views, prompter, clock};
    env.isOnline = [this] {
        // The hook runs before the field is read, so it can still change the answer of this very
        // test.
        if (onOnlineTest) onOnlineTest();
        return online;
    };
    env.mailClientRunning = [this] { return mailClientRuns; };
    env.createSession = [this](std::string_view protocol) -> std::unique_ptr<MailboxSession> {
        // Looked up at each call, so UseFakeServer also works after the jobs exist.
        return sessions ? sessions(protocol) : CreateMailboxAdapter(protocol);
    };
    env.filter = [this] { return &filters->Engine(); };
    env.enableEditing = [this](bool enabled) {
        // Recorded before the hook runs, so the hook already finds its own call at the end of the
        // list.
        editing.push_back(enabled);
        if (onEnableEditing) onEnableEditing(enabled);
    };
    env.startMailClient = [this] {
        ++mailClientStarts;
        if (onStartMailClient) onStartMailClient();
    };
    env.dataFolder = folder.path();
    env.policy = policy;
    // The environment is moved away here, so each of its fields must be set above this line.
    jobs = std::make_unique<MailJobs>(std::move(env));
}

// Members go in reverse order of declaration: jobs first, then filters and data module, and the
// folder last, so it is deleted only after the objects using it are gone.
JobRig::~JobRig() = default;

void JobRig::UseFakeServer(FakeServer& server) {
    // The server is captured by reference and must outlive every session made from it.
    sessions = [&server](std::string_view protocol) -> std::unique_ptr<MailboxSession> {
        if (protocol == "POP3") return std::make_unique<FakeSession>(server);
        return nullptr;
    };
}

int JobRig::AddIdentity(const std::string& name) {
    dataset::Record row = dm->cdsIdentities.NewRecord();
    row.Set("username", name);
    const auto posted = dm->cdsIdentities.Append(std::move(row));
    if (!posted) throw std::runtime_error("identity refused: " + posted.message);
    // The new identity also becomes the current one, so after several calls the last one added is
    // in force. Its id is read back from the stored row.
    dm->cdsIdentities.SetCurrent(posted.row);
    dm->IdentityId = static_cast<int>(dm->cdsIdentities.Field(posted.row, "id").AsInteger());
    dm->UserName = name;
    return dm->IdentityId;
}

int JobRig::AddAccount(const AccountSpec& spec) {
    dataset::Record row = dm->cdsAccounts.NewRecord();
    row.Set("description", spec.description);
    row.Set("proto", spec.proto);
    row.Set("host", spec.host);
    row.Set("port", spec.port);
    row.Set("login", spec.login);
    // The field holds one byte of value 3 followed by the given password, so "secret" is stored as
    // seven characters.
    row.Set("password", std::string(1, '\x03') + spec.password);
    row.Set("email", spec.email);
    row.Set("smtp_host", spec.smtpHost);
    row.Set("smtp_host_port", spec.smtpPort);
    const auto posted = dm->cdsAccounts.Append(std::move(row));
    if (!posted) throw std::runtime_error("account refused: " + posted.message);
    return static_cast<int>(dm->cdsAccounts.Field(posted.row, "id").AsInteger());
}

void JobRig::AddFriend(const std::string& address) {
    dataset::Record row = dm->cdsFriends.NewRecord();
    row.Set("name", address);
    if (!dm->cdsFriends.Append(std::move(row))) throw std::runtime_error("friend refused");
}

void JobRig::AddBlackListed(const std::string& text) {
    dataset::Record row = dm->cdsBlackList.NewRecord();
    row.Set("name", text);
    if (!dm->cdsBlackList.Append(std::move(row))) throw std::runtime_error("black-list entry refused");
}

int JobRig::AddCategory(const std::string& name, int action) {
    dataset::Record row = filters->cdsFilterCategory.NewRecord();
    row.Set("NameCategory", name);
    row.Set("idAction", action);
    const auto posted = filters->cdsFilterCategory.Append(std::move(row));
    if (!posted) throw std::runtime_error("category refused: " + posted.message);
    // The id comes from the stored row and is what AddRule expects as its category.
    return static_cast<int>(filters->cdsFilterCategory.Field(posted.row, "id").AsInteger());
}

void JobRig::AddRule(int category, const std::string& fields, int op, const std::string& content) {
    dataset::Record row = filters->cdsExpr.NewRecord();
    row.Set("idFilter", category);
    row.Set("Fields", fields);
    row.Set("idRule", op);
    row.Set("Content", content);
    row.Set("CaseMatch", true);  // which means: without regard to case
    const auto posted = filters->cdsExpr.Append(std::move(row));
    if (!posted) throw std::runtime_error("rule refused: " + posted.message);
}

std::vector<std::string> JobRig::Describe(const dataset::Table& table) {
    std::vector<std::string> rows;
    for (const auto row : table.Rows()) {
        std::string line = table.Field(row, "subject").AsText() + " | " + table.Field(row, "idaction").AsText();
        // The third part appears only for tables that have this field; for others a line ends
        // after idaction, as in "Offer | 2".
        if (table.HasField("Prichina")) line += " | " + table.Field(row, "Prichina").AsText();
        rows.push_back(std::move(line));
    }
    return rows;
}

// --- Scripted windows of the actions ------------------------------------------------

void ScriptedActionWindows::Modal(const std::string& call) {
    // The call is recorded before whileModal runs, so anything the hook causes appears after it in
    // the list.
    calls.push_back(call);
    if (whileModal) whileModal();
}

bool ScriptedActionWindows::ChooseIdentity() {
    Modal("ChooseIdentity");
    // Checked after the modal hook, which may therefore still supply an answer.
    if (chooser.empty()) return false;
    const auto user = std::move(chooser.front());
    // The entry leaves the queue before it runs, so a chooser opened from inside it would take the
    // next answer.
    chooser.pop_front();
    return user();
}

std::optional<std::string> ScriptedActionWindows::AskCurrentPassword(const std::string& userName) {
    Modal("AskCurrentPassword " + userName);
    // An empty queue cancels. A queued nullopt cancels too, but uses up one entry, so a test can
    // cancel first and answer the next time.
    if (currentPasswords.empty()) return std::nullopt;
    auto answer = std::move(currentPasswords.front());
    currentPasswords.pop_front();
    return answer;
}

std::optional<std::string> ScriptedActionWindows::ChangePassword() {
    Modal("ChangePassword");
    if (newPasswords.empty()) return std::nullopt;
    auto answer = std::move(newPasswords.front());
    newPasswords.pop_front();
    return answer;
}

void ScriptedActionWindows::ShowSettings() { Modal("ShowSettings"); }

void ScriptedActionWindows::AddToFilter(const std::string& headerText) {
    Modal("AddToFilter");
    filterHeaders.push_back(headerText);
}

void ScriptedActionWindows::Complain(const ComplaintFields& fields) {
    Modal("Complain");
    complaints.push_back(fields);
}

void ScriptedActionWindows::EditNewRow(ListPage page) {
    // Recorded directly and not through Modal, so whileModal does not run for it; the same holds
    // for closing the main window and opening a URL.
    calls.push_back(page == ListPage::Friends ? "EditNewRow Friends" : "EditNewRow BlackList");
}

void ScriptedActionWindows::CloseMainWindow() { calls.push_back("CloseMainWindow"); }

void ScriptedActionWindows::OpenUrl(const std::string& url) { calls.push_back("OpenUrl " + url); }

std::string Message(const std::vector<std::string>& headerLines, const std::string& body) {
    std::string message;
    for (const auto& line : headerLines) message += line + "\r\n";
    // The line "Subject: Hi" with body "Hello." gives "Subject: Hi\r\n\r\nHello.\r\n".
    return message + "\r\n" + body + "\r\n";
}

} // namespace ntg::jobtest
