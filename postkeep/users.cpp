/*
 * Turns the list of local users into bytes and back, and keeps one shared copy of it for the
 * running program. Reading and writing mirror each other field by field: a user holds its mailbox
 * settings and a nested list of accounts, and the strings go through a store key. UserStore
 * publishes the list as an immutable snapshot. Readers take a pointer to it under a short lock,
 * while an edit changes a private copy, saves it and then swaps it in. Edits, loads and saves
 * exclude each other, and a damaged file is moved aside before anything can overwrite it.
 */
#include "postkeep/users.h"

#include "platform/sys/files.h"
#include "platform/text/text.h"
#include "postkeep/logger.h"

namespace postkeep {

namespace fs = std::filesystem;

namespace {

// Read and write for the owner only, because the file contains passwords.
constexpr mode_t kPrivateFile = 0600;

// The format stores unsigned numbers, so signed values travel as their bit pattern: -1 is written
// as 0xFFFFFFFF and comes back as -1. On a short read the value keeps what it had.
bool ReadInt32(ntg::CollectionReader& reader, std::int32_t& value)
{
    std::uint32_t raw = 0;
    if (!reader.UInt32(raw))
        return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

} // namespace

// ---------------------------------------------------------------- records

void TAccount::SaveToStream(ntg::CollectionWriter& writer, const StoreKey& key) const
{
    // The order of these fields is the file format. LoadFromStream reads them in the same order,
    // so a field added, dropped or moved on one side only would shift everything after it.
    WriteStoredString(writer, ConnectionName, true, key);
    writer.Byte(Reserved);
    WriteStoredString(writer, Login, true, key);
    WriteStoredString(writer, Password, true, key);
    WriteStoredString(writer, Server, true, key);
    writer.UInt32(static_cast<std::uint32_t>(Port));
    writer.UInt32(static_cast<std::uint32_t>(MaxSizeKB));
    writer.Byte(Enabled ? 1 : 0);
}

bool TAccount::LoadFromStream(ntg::CollectionReader& reader, const StoreKey& key)
{
    std::uint8_t enabled = 0;
    // Stops at the first field that cannot be read. The fields before it are already filled in by
    // then, so after a false result the record is incomplete and not to be used.
    if (!ReadStoredString(reader, ConnectionName, true, key) || !reader.Byte(Reserved) ||
        !ReadStoredString(reader, Login, true, key) || !ReadStoredString(reader, Password, true, key) ||
        !ReadStoredString(reader, Server, true, key) || !ReadInt32(reader, Port) || !ReadInt32(reader, MaxSizeKB) ||
        !reader.Byte(enabled))
        return false;
    Enabled = enabled != 0;
    return true;
}

void TLocalUser::SetLogin(std::string_view login)
{
    login_ = text::Trim(login);
}

void TLocalUser::SetPassword(std::string_view password)
{
    // Loading passes through here too, so a stored password loses its outer blanks just as one set
    // by the program does.
    password_ = text::Trim(password);
}

std::string TLocalUser::DisplayName() const
{
    return FullName + " ( " + login_ + " )";
}

void TLocalUser::SaveToStream(ntg::CollectionWriter& writer, const StoreKey& key) const
{
    WriteStoredString(writer, login_, true, key);
    WriteStoredString(writer, password_, true, key);
    Box.SaveToStream(writer);
    // The accounts form a collection of their own inside the user's record, with a header that
    // gives their count. The full name comes after them, so a reader can reach it only once every
    // account has been read.
    writer.Header(kUsersVersion, static_cast<std::uint32_t>(Accounts.size()));
    for (const auto& account : Accounts)
        account.SaveToStream(writer, key);
    WriteStoredString(writer, FullName, true, key);
}

bool TLocalUser::LoadFromStream(ntg::CollectionReader& reader, const StoreKey& key)
{
    std::string login, password;
    if (!ReadStoredString(reader, login, true, key) || !ReadStoredString(reader, password, true, key) ||
        !Box.LoadFromStream(reader))
        return false;
    SetLogin(login);
    SetPassword(password);
    // The nested account list: its own magic and version (not used), count, records.
    const auto header = ntg::ReadCollectionHeader(reader);
    if (!header)
        return false;
    const auto accounts = ntg::ReadCollectionItems(reader, header->count, Accounts,
                                                   [&key](ntg::CollectionReader& r, TAccount& account) {
                                                       return account.LoadFromStream(r, key);
                                                   });
    // An account list that ends early makes the whole user fail, because the position of the full
    // name would then be unknown.
    return accounts == ntg::CollectionLoad::Complete && ReadStoredString(reader, FullName, true, key);
}

// Finds the first user whose login matches, with outer blanks removed and case ignored, so " ALICE
// " finds "alice". The pointer leads into the given list and is valid only while that list lives
// unchanged.
const TLocalUser* FindByLogin(const LocalUsers& users, std::string_view login)
{
    const std::string wanted = text::Trim(login);
    for (const auto& user : users)
        if (text::SameText(user.Login(), wanted))
            return &user;
    return nullptr;
}

const TLocalUser* CheckLogin(const LocalUsers& users, std::string_view login, std::string_view password)
{
    // A user whose password was never set has none to give: an empty one must not open the mailbox.
    const TLocalUser* user = FindByLogin(users, login);
    // The login is matched loosely, but the password must be equal character for character.
    return user && !user->Password().empty() && user->Password() == password ? user : nullptr;
}

// ---------------------------------------------------------------- files

UsersLoad ReadUsers(std::string_view bytes, const StoreKey& key)
{
    UsersLoad load;
    ntg::CollectionReader reader(bytes);
    const auto header = ntg::ReadCollectionHeader(reader);
    if (!header) {
        // Without a readable header there is no count to go by, so the result has no users and
        // version zero is not reported as loaded.
        load.Result = ntg::CollectionLoad::NotACollection;
        return load;
    }
    load.LoadedVersion = header->version;
    load.Result = ntg::ReadCollectionItems(reader, header->count, load.Users,
                                           [&key](ntg::CollectionReader& r, TLocalUser& user) {
                                               return user.LoadFromStream(r, key);
                                           });
    return load;
}

std::string WriteUsers(const LocalUsers& users, const StoreKey& key)
{
    ntg::CollectionWriter writer;
    writer.Header(kUsersVersion, static_cast<std::uint32_t>(users.size()));
    for (const auto& user : users)
        user.SaveToStream(writer, key);
    return writer.Bytes();
}

UsersLoad LoadUsersFile(const fs::path& file, const StoreKey& key, std::string* error)
{
    std::error_code ec;
    // Looks at the name itself and does not follow a link, so a link whose target is gone goes on
    // to the read and is reported as unreadable. A file that does not exist is no error and leaves
    // the error text alone.
    if (!fs::exists(fs::symlink_status(file, ec)))
        return {};
    const auto bytes = sys::ReadFileBytes(file);
    if (!bytes) {
        if (error)
            *error = file.string() + " cannot be read";
        return UsersLoad{{}, ntg::CollectionLoad::NotACollection, 0};
    }
    UsersLoad load = ReadUsers(*bytes, key);
    // The users read before the damage stay in the result, and the text says how many there are.
    // The caller decides whether to use them.
    if (load.Result != ntg::CollectionLoad::Complete && error)
        *error = file.string() + " is damaged: " + std::to_string(load.Users.size()) + " users could be read";
    return load;
}

bool SaveUsersFile(const fs::path& file, const LocalUsers& users, const StoreKey& key, std::string* error)
{
    // The count goes along with the bytes because an empty list is not written as a file: saving
    // zero users removes the one that is there.
    return ntg::SaveCollectionFile(file, static_cast<std::uint32_t>(users.size()), WriteUsers(users, key),
                                   kPrivateFile, error);
}

// ---------------------------------------------------------------- store

UserStore::UserStore(fs::path file, StoreKey key, TLogger* log)
    : file_(std::move(file)), key_(key), log_(log), users_(std::make_shared<const LocalUsers>())
{
}

bool UserStore::Load(std::string* error)
{
    // Taken for the whole load, so that no edit can save between reading the file and publishing
    // its users.
    std::lock_guard editing(editMutex_);
    std::string problem;
    UsersLoad load = LoadUsersFile(file_, key_, &problem);
    const bool whole = load.Result == ntg::CollectionLoad::Complete;
    if (!whole) {
        // Kept for the user: the next save would otherwise write over what could not be read.
        if (const auto kept = sys::MoveAside(file_, "damaged"))
            problem += "; the file is kept as " + kept->string();
        if (log_)
            log_->LogFmt(LogLevel::Error, LogSource::MPOP, "%s", problem);
        if (error)
            *error = problem;
    }
    // Published after a failed load as well, so the users that could be read remain available. The
    // return value tells the caller that the list is not complete.
    Publish(std::make_shared<const LocalUsers>(std::move(load.Users)));
    return whole;
}

std::shared_ptr<const LocalUsers> UserStore::Snapshot() const
{
    // Held only while the pointer is copied. The list behind it is constant, so a reader can go
    // through it without a lock and keeps its version even if a new one is published meanwhile.
    std::lock_guard lock(publishMutex_);
    return users_;
}

std::optional<TLocalUser> UserStore::FindByLogin(std::string_view login) const
{
    const auto users = Snapshot();
    const TLocalUser* user = postkeep::FindByLogin(*users, login);
    // Returns a copy, because the pointer leads into the snapshot, which may be freed once this
    // function lets go of it.
    return user ? std::optional(*user) : std::nullopt;
}

std::optional<TLocalUser> UserStore::CheckLogin(std::string_view login, std::string_view password) const
{
    const auto users = Snapshot();
    const TLocalUser* user = postkeep::CheckLogin(*users, login, password);
    return user ? std::optional(*user) : std::nullopt;
}

bool UserStore::Edit(const std::function<void(LocalUsers&)>& edit, std::string* error)
{
    std::lock_guard editing(editMutex_);
    // Works on a copy so that readers of the current list never see a half-finished change. The
    // callback runs with the edit lock held, so it must not call Edit, Load or Save on the same
    // store; Snapshot uses the other lock.
    auto copy = std::make_shared<LocalUsers>(*Snapshot());
    edit(*copy);
    const bool saved = SaveUsersFile(file_, *copy, key_, error);
    // The new list takes effect even if saving failed. The program then runs with the change in
    // memory only, and false with the error text is the caller's sign of that.
    Publish(std::move(copy));
    return saved;
}

bool UserStore::Save(std::string* error) const
{
    // Keeps an edit from writing the same file at the same time, or from being overwritten by an
    // older snapshot.
    std::lock_guard editing(editMutex_);
    return SaveUsersFile(file_, *Snapshot(), key_, error);
}

void UserStore::Publish(std::shared_ptr<const LocalUsers> users)
{
    // Has to stay above the lock: locals are destroyed in reverse order, so the mutex is released
    // first and the old list after it.
    std::shared_ptr<const LocalUsers> old;
    std::lock_guard lock(publishMutex_);
    old = std::exchange(users_, std::move(users));
    // `old` is released after the lock: the last reader may be gone, and freeing
    // a whole list need not hold up the others.
}

} // namespace postkeep
