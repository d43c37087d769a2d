#include "ntg/engine/records/data_module.h"

#include "ntg/engine/records/password_scrambling.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

namespace ntg {
namespace {

using dataset::FieldDef;
using dataset::FieldType;
using dataset::Record;
using dataset::Table;

constexpr mode_t kPrivateFile = 0600;  // files that hold passwords

std::vector<FieldDef> IdentityFields() {
    return {
        FieldDef::AutoInc("id").ReadOnly(),
        FieldDef::String("username", 100),
        FieldDef::String("password", 20),
        FieldDef::Boolean("default"),
        FieldDef::String("mailclient", 200),
        FieldDef::Boolean("startmailclient"),
        FieldDef::Boolean("AutoLogin"),
    };
}

std::vector<FieldDef> AccountFields() {
    return {
        FieldDef::AutoInc("id").ReadOnly(),
        FieldDef::Integer("identity"),
        FieldDef::String("description", 100).Required(),
        FieldDef::String("host", 50),
        FieldDef::Word("port").Required().Default(110),
        FieldDef::String("proto", 4).Required(),
        FieldDef::String("login", 50).Required(),
        FieldDef::String("password", 50),
        FieldDef::String("authtype", 5).Required(),
        FieldDef::Boolean("storepasword"),
        FieldDef::String("smtp_host", 50),
        FieldDef::Word("smtp_host_port").Default(25),
        FieldDef::String("email", 100).Required(),
        FieldDef::String("SMTPUsername", 100),
        FieldDef::String("SMTPPassword", 100),
        FieldDef::Boolean("SMTPAuth"),
    };
}

// The two message tables share their fields; the DelBox orders them
// differently and adds the reason.
std::vector<FieldDef> MessageFields(bool delbox) {
    auto field = [](std::string_view name) -> FieldDef {
        if (name == "id") return FieldDef::AutoInc("id").ReadOnly();
        if (name == "attachment") return FieldDef::Boolean("attachment");
        if (name == "Selected") return FieldDef::Boolean("Selected").Default(false);
        if (name == "date") return FieldDef::DateTime("date");
        if (name == "size" || name == "idaccount" || name == "messagenum")
            return FieldDef::Integer(std::string(name));
        if (name == "idaction") return FieldDef::Integer("idaction");
        if (name == "header") return FieldDef::Blob("header");
        return FieldDef::String(std::string(name), 100);  // from, to, subject, organization, Prichina
    };
    const char* inbox[] = {"id",     "attachment", "date",     "from",      "organization", "to",      "subject",
                           "size",   "header",     "idaction", "idaccount", "messagenum",   "Selected"};
    const char* deleted[] = {"id",   "attachment", "Selected", "date",      "from",       "organization", "to",
                             "subject", "size",    "header",   "idaction",  "idaccount",  "messagenum",   "Prichina"};
    std::vector<FieldDef> fields;
    if (delbox) {
        for (const char* name : deleted) fields.push_back(field(name));
        fields[10] = fields[10].Default(0);  // idaction
    } else {
        for (const char* name : inbox) fields.push_back(field(name));
    }
    return fields;
}

void AddMessageIndexes(Table& table, bool delbox) {
    std::vector<std::string> sortable = {"id",   "attachment", "from", "to", "subject",
                                         "size", "date",       "organization", "Selected"};
    if (delbox) {
        sortable.push_back("Prichina");
        sortable.push_back("idaction");
    }
    for (const auto& name : sortable) {
        table.AddIndex(name + "_asc", name, dataset::Order::Ascending);
        table.AddIndex(name + "_desc", name, dataset::Order::Descending);
    }
    table.AddIndex("idaccount", "idaccount");
    table.SetIndex("id_asc");
}

bool IsEmpty(const dataset::Value& value) { return value.IsNull() || value.TextView().empty(); }

std::size_t StoredLength(std::string_view text) { return text::ToCp1251(text).size(); }

int WidthOf(const Record& row, std::string_view field) {
    for (const FieldDef& def : row.fields())
        if (def.name == field) return def.width;
    return 0;
}

} // namespace

std::vector<FieldDef> NameListFields(bool name_required) {
    FieldDef name = FieldDef::String("name", 50);
    return {FieldDef::AutoInc("id").ReadOnly(), name_required ? name.Required() : name};
}

const std::vector<std::string_view>& Edition11AccountFields() {
    static const std::vector<std::string_view> names = {
        "id",       "identity", "description",  "host",      "port",           "proto", "login",
        "password", "authtype", "storepasword", "smtp_host", "smtp_host_port", "email"};
    return names;
}

bool AccountComplete(const Record& account, const EditionPolicy& policy) {
    std::string proto = account["proto"].AsText();
    if ((proto == "POP3" || proto == "IMAP") && IsEmpty(account["host"])) return false;
    for (const char* field : {"description", "login", "password", "smtp_host", "email"})
        if (IsEmpty(account[field])) return false;
    if (policy.SmtpAuthentication() && account["SMTPAuth"].AsBoolean() &&
        (IsEmpty(account["SMTPUsername"]) || IsEmpty(account["SMTPPassword"])))
        return false;
    return true;
}

std::optional<std::string> UnsafeAccountField(const Record& account) {
    for (const char* field : {"host", "login", "smtp_host", "email"}) {
        const std::string_view value = account[field].TextView();
        if (value.find_first_of(std::string_view("\r\n\0<>", 5)) != std::string_view::npos) return field;
    }
    return std::nullopt;
}

DataModule::DataModule(DataModuleOptions options)
    : cdsIdentities("cdsIdentities", IdentityFields()),
      cdsAccounts("cdsAccounts", AccountFields()),
      cdsFriends("cdsFriends", NameListFields(true)),
      cdsBlackList("cdsBlackList", NameListFields(false)),
      cdsInBox("cdsInBox", MessageFields(false)),
      cdsDelBox("cdsDelBox", MessageFields(true)),
      options_(std::move(options)) {
    using dataset::SavePolicy;
    const auto& folder = options_.folder;

    // Friends and black list: a row whose name is blank is refused.
    auto refuse_blank = [this](std::string key) {
        return [this, key](const Record*, Record& row) -> std::optional<std::string> {
            if (text::Trim(row["name"].TextView()).empty()) return Translate(key, "Please enter value!");
            return std::nullopt;
        };
    };
    dataset::Hooks friends;
    friends.before_post = refuse_blank("FriendsFrame.EmptyQuestion");
    cdsFriends.SetHooks(friends);
    cdsFriends.BindFile(folder / "friends.dat", SavePolicy::AfterEachChange);
    dataset::Hooks blacklist;
    blacklist.before_post = refuse_blank("BlackListFrame.EmptyQuestion");
    cdsBlackList.SetHooks(blacklist);
    cdsBlackList.BindFile(folder / "blacklist.dat", SavePolicy::AfterEachChange);
    LoadOptional(cdsFriends);
    LoadOptional(cdsBlackList);

    dataset::Hooks identities;
    identities.before_post = [this](const Record* before, Record& row) {
        return StorePassword(before, row, "password", "username");
    };
    cdsIdentities.SetHooks(identities);
    cdsIdentities.AddIndex("id", "id");
    cdsIdentities.AddIndex("default", "default");
    cdsIdentities.AddIndex("autologin", "AutoLogin");
    cdsIdentities.SetIndex("id");
    cdsIdentities.BindFile(folder / "identities.dat", SavePolicy::AfterEachChange, kPrivateFile);

    dataset::Hooks accounts;
    accounts.new_record = [](Record& row) {
        row.Set("proto", "POP3");
        row.Set("authtype", "Login");
    };
    accounts.before_post = [this](const Record* before, Record& row) { return AccountBeforePost(before, row); };
    accounts.post_error = [this](const std::string&, const Record&) { return AccountPostError(); };
    cdsAccounts.SetHooks(accounts);
    cdsAccounts.AddIndex("ID", "id");
    cdsAccounts.SetMasterLink(cdsIdentities, "id", "identity");
    cdsAccounts.BindFile(folder / "accounts.dat", SavePolicy::AfterEachChange, kPrivateFile);
    if (options_.policy.ExactRecordLayout()) {
        LoadValidated(cdsIdentities);
        LoadValidated(cdsAccounts);
    } else {
        std::vector<std::string_view> identityFields;
        for (const FieldDef& field : cdsIdentities.fields()) identityFields.push_back(field.name);
        LoadByNames(cdsIdentities, identityFields);
        LoadByNames(cdsAccounts, Edition11AccountFields());
    }

    AddMessageIndexes(cdsInBox, false);
    AddMessageIndexes(cdsDelBox, true);

    ConvertClearPasswords(cdsIdentities);
    ConvertClearPasswords(cdsAccounts);
    FindAutoLogin();
}

DataModule::~DataModule() { SaveAll(); }

std::vector<std::string> DataModule::SaveAll() {
    std::vector<std::string> errors;
    for (Table* table : {&cdsIdentities, &cdsAccounts, &cdsFriends, &cdsBlackList})
        if (auto saved = table->SaveIfChanged(); !saved) errors.push_back(saved.error);
    return errors;
}

std::string DataModule::Translate(std::string_view key, std::string_view fallback) const {
    return options_.translate ? options_.translate(key, fallback) : std::string(fallback);
}

bool DataModule::ValidateDataFile(Table& table) {
    const auto& file = table.File();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return false;
    Table probe(table.name(), table.fields());
    if (probe.LoadFromFile(file)) return true;
    SetAside(table);
    return false;
}

// Keeps the user's file under a backup name and replaces it by an empty file.
void DataModule::SetAside(Table& table) {
    auto backup = sys::MoveAside(table.File());
    if (!backup) {
        KeepUnsaved(table);
        return;
    }
    set_aside_.push_back(*backup);
    table.Clear();
    if (table.HasUnsavedChanges()) table.Save();
}

// A file that has every required field (by name, in any order) is loaded;
// the table's other fields it lacks stay empty, and those it has are kept
// for the next save. A file without a required field is set aside.
void DataModule::LoadByNames(Table& table, const std::vector<std::string_view>& required) {
    const auto& file = table.File();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    const auto probe = Table::FromFile(file);
    bool usable = probe != nullptr;
    for (std::size_t i = 0; usable && i < required.size(); ++i) usable = probe->FieldIndex(required[i]) >= 0;
    if (usable) {
        if (auto loaded = table.LoadFromFile(file, dataset::Columns::Common); loaded) return;
    }
    SetAside(table);
}

void DataModule::LoadValidated(Table& table) {
    if (ValidateDataFile(table)) {
        if (auto loaded = table.LoadFromFile(table.File()); !loaded)
            load_errors_.push_back(table.File().filename().string() + ": " + loaded.error);
    }
}

// A list file is loaded as it is when it exists. One that cannot be loaded is
// reported and set aside, so that the next save does not overwrite it.
void DataModule::LoadOptional(Table& table) {
    const auto& file = table.File();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    dataset::Status loaded = table.LoadFromFile(file, dataset::Columns::ByName);
    if (loaded) return;
    std::string error = "Cannot load " + file.filename().string() + ": " + loaded.error + ".";
    if (auto backup = sys::MoveAside(file)) {
        set_aside_.push_back(*backup);
        error += " The file was kept as " + backup->filename().string() + ".";
        load_errors_.push_back(error);
    } else {
        load_errors_.push_back(error);
        KeepUnsaved(table);
    }
}

// A file that could not be set aside is never written over: the table's
// changes stay in memory for this run.
void DataModule::KeepUnsaved(Table& table) {
    load_errors_.push_back("The unusable file " + table.File().filename().string() +
                           " could not be set aside; changes to it are not saved.");
    table.BindFile({}, dataset::SavePolicy::WhenClosed);
}

void DataModule::ConvertClearPasswords(Table& table) {
    converting_ = true;
    for (dataset::RowId id : table.AllRows()) {
        std::string value = table.Field(id, "password").AsText();
        if (text::Trim(value).empty() || value.front() == kScrambledPasswordMark) continue;
        // A value that already carries the clear mark is scrambled as it is.
        if (value.front() != kClearPasswordMark) value.insert(value.begin(), kClearPasswordMark);
        // The table's before-post hook scrambles with the row's key. A row that
        // cannot be posted (too long for the stored form, or missing a required
        // value) keeps its password as it was, which still works.
        table.SetField(id, "password", value);
    }
    converting_ = false;
}

void DataModule::FindAutoLogin() {
    AutoLoginFound = false;
    for (dataset::RowId id : cdsIdentities.Rows()) {
        if (cdsIdentities.Field(id, "AutoLogin").AsBoolean()) {
            cdsIdentities.SetCurrent(id);
            AutoLoginFound = true;
            return;
        }
    }
}

// Brings a password field to its stored form before a post: a clear password
// (code 3) is scrambled with the row's key; a stored password whose key
// changed is re-keyed from the key it was last scrambled with. A password that
// the record file cannot hold is refused, never cut.
std::optional<std::string> DataModule::StorePassword(const Record* before, Record& row,
                                                     std::string_view password_field,
                                                     std::string_view key_field) const {
    const dataset::Value& stored = row[password_field];
    if (!stored.IsText() || stored.TextView().empty()) return std::nullopt;
    std::string value(stored.TextView());
    std::string key = row[key_field].AsText();
    if (value.front() == kClearPasswordMark) {
        if (!IsStorablePassword(std::string_view(value).substr(1)))
            return Translate("PasswordCharacters", "The password contains characters that cannot be stored.");
        value = ScramblePassword(value, key, true);
    } else if (value.front() == kScrambledPasswordMark && before && (*before)[password_field] == stored &&
               (*before)[key_field] != row[key_field]) {
        std::string clear = ClearPassword(value, (*before)[key_field].AsText());
        value = ScramblePassword(kClearPasswordMark + clear, key, true);
    }
    int width = WidthOf(row, password_field);
    if (StoredLength(value) > static_cast<std::size_t>(width)) {
        std::string message = Translate("PasswordTooLong", "The password is too long: at most <%max> characters.");
        auto at = message.find("<%max>");
        if (at != std::string::npos) message.replace(at, 6, std::to_string(width - 1));
        return message;
    }
    row.Set(password_field, value);
    return std::nullopt;
}

std::optional<std::string> DataModule::AccountBeforePost(const Record* before, Record& row) {
    if (!converting_) {
        if (auto field = UnsafeAccountField(row)) {
            std::string message = Translate("AccountUnsafeField",
                                            "The field <%field> must not contain line breaks, NUL characters, "
                                            "\"<\" or \">\".");
            return text::ReplaceAllNoCase(message, "<%field>", *field);
        }
    }
    if (auto refused = StorePassword(before, row, "password", "login")) return refused;
    if (options_.policy.SmtpAuthentication())
        if (auto refused = StorePassword(before, row, "SMTPPassword", "SMTPUsername")) return refused;
    if (converting_) return std::nullopt;
    if (!AccountComplete(row, options_.policy)) ++IncompleteCount;
    std::string proto = row["proto"].AsText();
    if (proto == "HOTM" && !options_.httpmail_endpoint.empty()) row.Set("host", options_.httpmail_endpoint);
    if (proto == "Qex" && !options_.webmail_host.empty()) row.Set("host", options_.webmail_host);
    return std::nullopt;
}

dataset::PostErrorAction DataModule::AccountPostError() {
    if (converting_) return dataset::PostErrorAction::Silent;
    bool discard = false;
    if (IncompleteCount == 1 && options_.ask_yes_no)
        discard = options_.ask_yes_no(Translate("AccountError", "Incomplete account details! Delete details?"));
    IncompleteCount = 0;
    return discard ? dataset::PostErrorAction::Discard : dataset::PostErrorAction::Silent;
}

bool DataModule::IsBlacklisted(std::string_view address) const {
    std::string upper = text::UpperCase(address);
    for (dataset::RowId id : cdsBlackList.AllRows()) {
        std::string name = cdsBlackList.Field(id, "name").AsText();
        if (text::Trim(name).empty()) continue;  // an empty entry marks nothing
        if (upper.find(text::UpperCase(name)) != std::string::npos) return true;
    }
    return false;
}

bool DataModule::IsFriend(std::string_view address) const {
    for (dataset::RowId id : cdsFriends.AllRows())
        if (text::SameText(cdsFriends.Field(id, "name").TextView(), address)) return true;
    return false;
}

} // namespace ntg
