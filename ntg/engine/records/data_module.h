// ntg/engine/records: the record files and tables (identities, accounts, lists, in-box, DelBox), the password
// scrambling, collection files and the dial-up list. Uses platform/ only.
//
// The engine's records: identities, their mail accounts, the friends list and
// the black list (kept in record files in the data folder), and the in-box and
// DelBox tables that a check fills in memory. The module loads and checks the
// files at start, converts clear passwords to their stored form, writes a
// table's file after every change, and guards the rows with the hooks below.
//
// Everything here runs on the window thread.
#pragma once

#include "ntg/engine/seams/edition_policy.h"
#include "platform/dataset/table.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

struct DataModuleOptions {
    // The folder of the record files (the program's data folder).
    std::filesystem::path folder = ".";
    // Hosts written into accounts of the protocols "HOTM" and "Qex" at every
    // post; empty leaves the host as typed.
    std::string httpmail_endpoint;
    std::string webmail_host;
    // The user-interface texts: Translate(key, default). Without it, the default.
    std::function<std::string(std::string_view key, std::string_view fallback)> translate;
    // A task-modal question with Yes and No; true for Yes. Without it, No.
    std::function<bool(const std::string& question)> ask_yes_no;
    // Edition 1.1 loads a record file that has the fields it reads, found by
    // name, and keeps the SMTP log-in fields of an edition 2.4 "accounts.dat".
    EditionPolicy policy{};
};

class DataModule {
public:
    explicit DataModule(DataModuleOptions options = {});
    // Writes the record tables that still hold unsaved changes.
    ~DataModule();
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;

    // "identities.dat": id, username, password, default, mailclient,
    // startmailclient, AutoLogin. Indexes "id" (current), "default", "autologin".
    dataset::Table cdsIdentities;
    // "accounts.dat", a detail of cdsIdentities (identity = the current
    // identity's id): id, identity, description, host, port, proto, login,
    // password, authtype, storepasword, smtp_host, smtp_host_port, email,
    // SMTPUsername, SMTPPassword, SMTPAuth. Index "ID".
    dataset::Table cdsAccounts;
    // "friends.dat" and "blacklist.dat": id, name.
    dataset::Table cdsFriends;
    dataset::Table cdsBlackList;
    // In memory only; index "id_asc" current, "<field>_asc"/"<field>_desc"
    // for the grid columns, "idaccount".
    dataset::Table cdsInBox;
    dataset::Table cdsDelBox;

    // True while no check or processing runs, or the running one was asked to stop.
    bool Stopped = true;
    // The logged-in identity: its id (-1 while none) and user name.
    int IdentityId = -1;
    std::string UserName;
    bool LoginCancelled = true;
    // Some identity is marked for automatic log-in; cdsIdentities stands on the first.
    bool AutoLoginFound = false;
    // Account posts whose row was incomplete since the last failed post.
    int IncompleteCount = 0;

    // Whether the table's file exists and has the table's columns (count and
    // names in order). A file that cannot be used is moved aside to a backup
    // name and replaced by an empty file of the table's layout; the table is
    // then empty. (One that cannot be moved is left alone, and the table is
    // not saved in this run.) The table must be bound to its file; the caller
    // loads an accepted file itself.
    bool ValidateDataFile(dataset::Table& table);

    // Some non-blank black-list entry occurs in the address, without regard to case.
    bool IsBlacklisted(std::string_view address) const;
    // Some friend equals the address, without regard to case.
    bool IsFriend(std::string_view address) const;

    // Errors met while loading the friends and black-list files, for the user.
    const std::vector<std::string>& LoadErrors() const { return load_errors_; }
    // Record files that could not be used and were kept under a backup name.
    const std::vector<std::filesystem::path>& SetAsideFiles() const { return set_aside_; }

    // Writes every record table that holds unsaved changes; the errors, if any.
    std::vector<std::string> SaveAll();

    std::string Translate(std::string_view key, std::string_view fallback) const;
    const EditionPolicy& Policy() const { return options_.policy; }

private:
    void LoadOptional(dataset::Table& table);
    void LoadValidated(dataset::Table& table);
    void LoadByNames(dataset::Table& table, const std::vector<std::string_view>& required);
    void SetAside(dataset::Table& table);
    void KeepUnsaved(dataset::Table& table);
    void ConvertClearPasswords(dataset::Table& table);
    void FindAutoLogin();
    std::optional<std::string> StorePassword(const dataset::Record* before, dataset::Record& row,
                                             std::string_view password_field, std::string_view key_field) const;
    std::optional<std::string> AccountBeforePost(const dataset::Record* before, dataset::Record& row);
    dataset::PostErrorAction AccountPostError();

    DataModuleOptions options_;
    bool converting_ = false;  // the start-up conversion posts without asking anybody
    std::vector<std::string> load_errors_;
    std::vector<std::filesystem::path> set_aside_;
};

// The layout of "friends.dat" (name required) and "blacklist.dat": id, name.
std::vector<dataset::FieldDef> NameListFields(bool name_required);

// True when the account has what a check needs: a host (for "POP3" and
// "IMAP"), description, login, password, SMTP host and e-mail address, and the
// SMTP user name and password when SMTP log-in is on (in an edition that has it).
bool AccountComplete(const dataset::Record& account, const EditionPolicy& policy);

// The fields of "accounts.dat" that edition 1.1 reads: the first 13 of edition 2.4.
const std::vector<std::string_view>& Edition11AccountFields();

// The first of the host and address fields (`host`, `login`, `smtp_host`,
// `email`) that holds CR, LF, NUL, "<" or ">": such a value would reach a
// protocol line or a mail header (an `email` with CR LF and a second address
// would send the header notices there too). Every account post is refused
// while one does.
std::optional<std::string> UnsafeAccountField(const dataset::Record& account);

} // namespace ntg
