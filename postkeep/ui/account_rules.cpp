#include "postkeep/ui/account_rules.h"

#include "ntg/engine/records/password_scrambling.h"
#include "platform/dataset/table.h"
#include "platform/mime/mime.h"
#include "postkeep/mailbox.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace postkeep {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A field of a client table by name without regard to case; null when absent.
dataset::Value FieldOf(const dataset::Table& table, dataset::RowId row, std::string_view name)
{
    for (const dataset::FieldDef& field : table.fields())
        if (SameIgnoringCase(field.name, name))
            return table.Field(row, field.name);
    return {};
}

std::optional<std::int64_t> WholeNumber(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The length in bytes of the UTF-8 character that starts the text (1 for a stray byte).
std::size_t FirstCharacterLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size());
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

std::string LoginFromFullName(std::string_view fullName)
{
    std::string login(fullName.substr(0, FirstCharacterLength(fullName)));
    const std::size_t blank = fullName.rfind(' ');
    if (blank != std::string_view::npos)
        login += fullName.substr(blank + 1);
    return login;
}

std::string MailFolderFor(const Roots& roots, std::string_view login)
{
    return (roots.MailRoot() / std::string(login)).string() + "/";
}

bool IsValidLogin(std::string_view login)
{
    if (login.empty() || login.size() > 64 || login.front() == '.' || !IsStorableText(login))
        return false;
    return std::all_of(login.begin(), login.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || std::isalnum(byte) || c == '.' || c == '_' || c == '-';
    });
}

AccountRow RowOf(const TAccount& account)
{
    return AccountRow{account.Server,         account.Login,
                      account.Password,       account.Enabled ? "True" : "False",
                      account.ConnectionName, std::to_string(account.Port),
                      std::to_string(account.MaxSizeKB)};
}

std::optional<TAccount> AccountOf(const AccountRow& row, std::string* error)
{
    auto fail = [error](std::string reason) -> std::optional<TAccount> {
        if (error)
            *error = std::move(reason);
        return std::nullopt;
    };
    for (const std::string* text : {&row.Server, &row.Login, &row.Password, &row.Connection})
        if (text->size() > kMaxDialogText || !IsStorableText(*text))
            return fail("A text of the account of " + row.Server + " is too long or holds characters that cannot be stored.");
    const auto port = WholeNumber(row.Port);
    if (!port || *port < 1 || *port > 65535)
        return fail("The port of the account of " + row.Server + " must be a number from 1 to 65535.");
    const auto size = WholeNumber(row.Size);
    if (!size || *size < 0 || *size > INT32_MAX)
        return fail("The size limit of the account of " + row.Server + " must be a number from 0.");
    TAccount account;
    account.Server = row.Server;
    account.Login = row.Login;
    account.Password = row.Password;
    account.Enabled = row.Enabled == "True";
    account.ConnectionName = row.Connection;
    account.Port = static_cast<std::int32_t>(*port);
    account.MaxSizeKB = static_cast<std::int32_t>(*size);
    return account;
}

ClientImport ImportFromClient(const std::filesystem::path& clientFolder, const Roots& roots,
                              std::string_view firstConnection)
{
    ClientImport result;
    const std::filesystem::path identitiesFile = clientFolder / "identities.dat";
    const std::filesystem::path accountsFile = clientFolder / "accounts.dat";
    std::error_code ec;
    if (!std::filesystem::exists(identitiesFile, ec) || !std::filesystem::exists(accountsFile, ec))
        return result;
    result.FilesFound = true;
    const auto identities = dataset::Table::FromFile(identitiesFile, &result.Error);
    const auto accounts = identities ? dataset::Table::FromFile(accountsFile, &result.Error) : nullptr;
    if (!identities || !accounts)
        return result;

    for (const dataset::RowId identity : identities->AllRows()) {
        const std::string name = FieldOf(*identities, identity, "username").AsText();
        TLocalUser user;
        user.FullName = name;
        user.SetLogin(name);
        if (!IsValidLogin(user.Login())) {
            result.Skipped.push_back(name);
            continue;
        }
        const dataset::Value password = FieldOf(*identities, identity, "password");
        if (!password.IsNull())
            user.SetPassword(ntg::ClearPassword(password.AsText(), user.Login()));
        const std::string folder = MailFolderFor(roots, user.Login());
        std::filesystem::create_directories(folder, ec);
        user.Box.SetFolder(folder);
        const dataset::Value id = FieldOf(*identities, identity, "id");
        for (const dataset::RowId row : accounts->AllRows()) {
            if (FieldOf(*accounts, row, "identity").AsInteger() != id.AsInteger())
                continue;
            TAccount account;
            account.Server = FieldOf(*accounts, row, "Host").AsText();
            account.Login = FieldOf(*accounts, row, "login").AsText();
            const dataset::Value accountPassword = FieldOf(*accounts, row, "password");
            if (!accountPassword.IsNull())
                account.Password = ntg::ClearPassword(accountPassword.AsText(), account.Login);
            const std::int64_t port = FieldOf(*accounts, row, "port").AsInteger();
            account.Port = port >= 1 && port <= 65535 ? static_cast<std::int32_t>(port) : 110;
            account.Enabled = true;
            account.ConnectionName = firstConnection;
            account.MaxSizeKB = 0;
            user.Accounts.push_back(std::move(account));
        }
        result.Users.push_back(std::move(user));
    }
    return result;
}

std::vector<DeletedMessage> ListDeletedMail(const std::filesystem::path& deletedFolder)
{
    std::vector<DeletedMessage> messages;
    for (const StatMailRec& item : ListMessageFiles(deletedFolder).Items) {
        DeletedMessage message;
        message.File = deletedFolder / item.FileName;
        const std::string text = ReadFile(message.File);
        const std::size_t end = text.find("\r\n\r\n");
        const mime::Headers headers =
            mime::Headers::Parse(mime::SplitLines(std::string_view(text).substr(0, end == std::string::npos ? text.size() : end + 2)));
        message.From = headers.Decoded("From");
        message.Subject = headers.Decoded("Subject");
        if (const auto date = headers.Get("Date"))
            message.Date = mime::ParseDate(*date);
        messages.push_back(std::move(message));
    }
    return messages;
}

bool MoveToInbox(const TMailBox& box, const std::filesystem::path& file, std::string* error)
{
    const MailboxLockGuard lock(box);
    if (!lock) {
        if (error)
            *error = "The mailbox is in use; try again later.";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error)
            *error = "Cannot read " + file.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!box.StoreMessage(text.str(), false, error))
        return false;
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec && error)
        *error = ec.message();
    return !ec;
}

} // namespace postkeep
