// The rules behind the user and account dialogs, without windows: the login
// and mail folder a new user gets, what a login may hold, an account as the
// editor's list row holds it (texts), the imports from the anti-spam client
// and from an export file, and the messages of a user's "Deleted" folder.
#pragma once

#include "postkeep/roots.h"
#include "postkeep/scramble.h"
#include "postkeep/users.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postkeep {

// The longest text a dialog stores (the store's scrambler reaches 255 bytes).
inline constexpr std::size_t kMaxDialogText = 255;

// The first character of the full name followed by the text after its last
// blank (nothing more when it has no blank): "Anna Maria Schmidt" -> "ASchmidt".
std::string LoginFromFullName(std::string_view fullName);
// Where a new user's messages go: the collector's "MailDB" folder + the login + "/".
std::string MailFolderFor(const Roots& roots, std::string_view login);

// A login becomes a folder name under "MailDB" and the local POP3 user name:
// letters, digits, ".", "_" and "-" only (letters beyond ASCII where the user
// files can store them), not starting with ".", 1 to 64 bytes.
bool IsValidLogin(std::string_view login);

// An account as a row of the editor's list: every value a text.
struct AccountRow {
    std::string Server;
    std::string Login;
    std::string Password;
    std::string Enabled; // "True" or "False"
    std::string Connection;
    std::string Port;
    std::string Size; // KB, "0": no limit

    bool operator==(const AccountRow&) const = default;
};

AccountRow RowOf(const TAccount& account);
// The account a row stands for; nullopt with the reason in `error` when the
// port is not 1 to 65535, the size not a number from 0, or a text longer
// than kMaxDialogText bytes or not storable.
std::optional<TAccount> AccountOf(const AccountRow& row, std::string* error = nullptr);

// "Import from Nettlegard": the users of the client's folder ("identities.dat"
// and "accounts.dat"; fields found by name without regard to case, so both
// editions' files work), each with its accounts, passwords in clear, a mail
// folder under "MailDB" (created) and the first dial-up entry.
struct ClientImport {
    bool FilesFound = false;
    LocalUsers Users;
    std::vector<std::string> Skipped; // identities whose user name is no valid login
    std::string Error;                // a file that cannot be read
};
ClientImport ImportFromClient(const std::filesystem::path& clientFolder, const Roots& roots,
                              std::string_view firstConnection);

// A message of a user's "Deleted" folder as the deleted-mail window lists it.
struct DeletedMessage {
    std::optional<std::time_t> Date;
    std::string From;
    std::string Subject;
    std::filesystem::path File;
};
// Every "*.msg" of the folder in storing order, its header read through the MIME parser.
std::vector<DeletedMessage> ListDeletedMail(const std::filesystem::path& deletedFolder);

// "Move to InBox": stores the message into the user's folder (under its
// mailbox lock), then deletes the file; the file stays when the store fails.
bool MoveToInbox(const TMailBox& box, const std::filesystem::path& file, std::string* error = nullptr);

} // namespace postkeep
