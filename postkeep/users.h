// The collector's local users, each with a mail folder and the remote POP3
// accounts collected into it, and their file "users.qmd" (a collection file of
// version 0x00020000 whose texts are scrambled, see scramble.h). Export files
// ("*.qme") have the same form.
//
// Threads: the window thread edits the users while the collector thread and
// the POP3 sessions read them. UserStore publishes the list as an immutable
// snapshot: a reader keeps the snapshot it took for as long as it needs it, and
// an edit makes a new list, so nothing a reader holds ever changes.
#pragma once

#include "ntg/engine/records/collection_file.h"
#include "postkeep/mailbox.h"
#include "postkeep/scramble.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postkeep {

class TLogger;

inline constexpr std::uint32_t kUsersVersion = 0x00020000;

// A remote POP3 account of a user. Record: ConnectionName, Reserved byte, Login,
// Password, Server (texts scrambled), Port, MaxSizeKB (32-bit each), Enabled byte.
struct TAccount {
    std::string ConnectionName; // the dial-up list entry through which the server is reached
    std::uint8_t Reserved = 0;  // kept as read
    std::string Login;
    std::string Password;
    std::string Server;
    std::int32_t Port = 110;
    std::int32_t MaxSizeKB = 0; // 0: no limit
    bool Enabled = true;

    void SaveToStream(ntg::CollectionWriter& writer, const StoreKey& key) const;
    bool LoadFromStream(ntg::CollectionReader& reader, const StoreKey& key);

    bool operator==(const TAccount&) const = default;
};

// A local user. Record: Login, Password (scrambled), the mail folder (plain),
// the save-spam byte, the nested account collection, FullName (scrambled).
class TLocalUser {
public:
    TLocalUser() = default;

    // The mailbox name, also the user name of the local POP3 server; trimmed when set.
    const std::string& Login() const { return login_; }
    void SetLogin(std::string_view login);
    // The password of the local POP3 log-in; trimmed when set.
    const std::string& Password() const { return password_; }
    void SetPassword(std::string_view password);

    TMailBox Box;
    std::vector<TAccount> Accounts;
    std::string FullName;

    // As lists show a user: FullName + " ( " + Login + " )".
    std::string DisplayName() const;

    void SaveToStream(ntg::CollectionWriter& writer, const StoreKey& key) const;
    // False, with the user incomplete, at the first anomaly (short read, a
    // string above the limit, a nested list without its magic).
    bool LoadFromStream(ntg::CollectionReader& reader, const StoreKey& key);

    bool operator==(const TLocalUser&) const = default;

private:
    std::string login_;
    std::string password_;
};

using LocalUsers = std::vector<TLocalUser>;

// The first user whose login equals the trimmed text without regard to case; null when none.
const TLocalUser* FindByLogin(const LocalUsers& users, std::string_view login);
// FindByLogin, then the password must be equal exactly and not empty; null otherwise.
const TLocalUser* CheckLogin(const LocalUsers& users, std::string_view login, std::string_view password);

struct UsersLoad {
    LocalUsers Users;                // every user read whole before any anomaly
    ntg::CollectionLoad Result = ntg::CollectionLoad::Complete;
    std::uint32_t LoadedVersion = 0; // read and not used: every version's texts are scrambled
};

UsersLoad ReadUsers(std::string_view bytes, const StoreKey& key = {});
std::string WriteUsers(const LocalUsers& users, const StoreKey& key = {});

// A missing file gives no users (Complete); a file that cannot be read gives
// NotACollection and the reason in `error`. Nothing is moved: see UserStore::Load.
UsersLoad LoadUsersFile(const std::filesystem::path& file, const StoreKey& key = {}, std::string* error = nullptr);
// Replaces the file atomically, readable by its owner only; no users delete it.
bool SaveUsersFile(const std::filesystem::path& file, const LocalUsers& users, const StoreKey& key = {},
                   std::string* error = nullptr);

class UserStore {
public:
    // `log` (may be null) hears of a damaged file.
    explicit UserStore(std::filesystem::path file, StoreKey key = {}, TLogger* log = nullptr);

    const std::filesystem::path& File() const { return file_; }
    const StoreKey& Key() const { return key_; }

    // Reads the file and publishes its users. A file that is damaged keeps the
    // users read whole, is logged as an error and moved aside before anything
    // can be written over it; the answer is then false, with the reason in `error`.
    bool Load(std::string* error = nullptr);

    // The users as they are now; never changed by later edits.
    std::shared_ptr<const LocalUsers> Snapshot() const;
    std::optional<TLocalUser> FindByLogin(std::string_view login) const;
    std::optional<TLocalUser> CheckLogin(std::string_view login, std::string_view password) const;

    // Applies `edit` to a copy of the users, saves the copy and publishes it.
    // When the save fails the answer is false and `error` says why; the edit is
    // published all the same (the next save writes it).
    bool Edit(const std::function<void(LocalUsers&)>& edit, std::string* error = nullptr);
    // Writes the published users (at the program's end).
    bool Save(std::string* error = nullptr) const;

private:
    void Publish(std::shared_ptr<const LocalUsers> users);

    const std::filesystem::path file_;
    const StoreKey key_;
    TLogger* const log_;
    mutable std::mutex editMutex_;    // one edit or save at a time
    mutable std::mutex publishMutex_; // guards users_ itself, never what it points to
    std::shared_ptr<const LocalUsers> users_;
};

} // namespace postkeep
