// A local user's mail folder: one file per message, named "qm" + a number of at
// least 10 digits + ".msg", in the order the messages were stored, with a
// "Deleted" subfolder for the rejected messages the user keeps. Each folder has
// a counter file "counter.qm" ([Highest] Count, the last number used; only a
// hint for the search of a free name).
//
// A message file holds the message in the transfer form of the POP3 server:
// lines ended by CR LF, dot-stuffed as the remote server sent them, so the
// local server sends it unchanged.
//
// Threads: the POP3 sessions, the collector thread and the window thread use
// one folder at once. Each folder has two locks, shared by every TMailBox on
// that folder through a MailboxRegistry: `Lock`, held by a POP3 session from
// its log-in to its end and by the collector around each message it stores, and
// `StoreLock`, held while a message is written. A store never overwrites a file
// even without them (a name is taken with a rename that never replaces), and a
// message file is only ever seen whole.
#pragma once

#include "ntg/engine/records/collection_file.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postkeep {

// A binary semaphore without an owner: created free, taken with a time-out,
// released by any thread. Releasing a free semaphore leaves it free.
class BinarySemaphore {
public:
    bool TryAcquireFor(std::chrono::milliseconds timeout);
    void Release();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    bool free_ = true;
};

struct MailboxLocks {
    explicit MailboxLocks(std::chrono::milliseconds lockTimeout) : LockTimeout(lockTimeout) {}

    BinarySemaphore Lock;
    std::mutex StoreLock;
    const std::chrono::milliseconds LockTimeout; // how long taking Lock waits
};

// The locks of every mail folder in use, keyed by the folder's real path, so
// that two users on one folder share them. A folder's locks live as long as
// some TMailBox or MailboxLockGuard holds them: deleting a user never frees a
// lock that a session still holds.
class MailboxRegistry {
public:
    static constexpr std::chrono::milliseconds kDefaultLockTimeout{60000};

    explicit MailboxRegistry(std::chrono::milliseconds lockTimeout = kDefaultLockTimeout)
        : lockTimeout_(lockTimeout) {}

    // The registry of the program.
    static MailboxRegistry& Shared();

    std::shared_ptr<MailboxLocks> Get(const std::filesystem::path& folder);

private:
    std::mutex mutex_;
    const std::chrono::milliseconds lockTimeout_;
    std::map<std::string, std::weak_ptr<MailboxLocks>> locks_;
};

struct StatMailRec {
    std::int32_t Time = 0;  // last write, local time, packed date and time (see PackedFileTime)
    std::uint64_t Size = 0; // bytes
    std::string FileName;   // without folder
    bool Deleted = false;   // marked for removal at the end of the session
};

// The messages of a folder as one scan found them; message numbers are
// positions in Items counted from 1. Owned by its caller (one per POP3
// session), so deletion marks never outlive the session that set them.
struct MailboxListing {
    std::vector<StatMailRec> Items;
    std::uint64_t TotalSize = 0;

    std::size_t Count() const { return Items.size(); }
    // The message of that number; null outside 1..Count().
    const StatMailRec* Item(std::size_t number) const;
    // False outside 1..Count().
    bool MarkDeleted(std::size_t number);
    void ClearMarks();
};

// The message files ("*.msg", any case) of a folder in storing order: numbered
// names by their number, then any other names in name order. A missing or
// unreadable folder gives an empty listing and the reason in `error`.
MailboxListing ListMessageFiles(const std::filesystem::path& folder, std::string* error = nullptr);

// "qm" + the number padded with "0" to 10 digits + ".msg".
std::string MessageFileName(std::int64_t number);

// A file time in the packed form of the file search: bits 25-31 year - 1980,
// 21-24 month, 16-20 day, 11-15 hour, 5-10 minute, 0-4 seconds / 2, local time.
// Times before 1980 or after 2107 are held to the first or last representable one.
std::int32_t PackedFileTime(std::time_t time);

// A message text in the stored form: every line break (CR LF, CR or LF) becomes
// CR LF, and the text ends with one. A line that only this conversion makes (after
// a bare CR or LF) and that starts with "." gets one more ".", as the transfer
// form wants, and so does a line that is one "." alone (a file copied in by hand),
// so no line can end a RETR early. Other text in the stored form stays as it is.
std::string ToStoredForm(std::string_view text);
// The answer text of RETR and TOP (without the status line): the stored form of
// the message, or for TOP its lines up to the first empty line, that line and
// then at most `bodyLines` lines (none when 0 or less); then the line ".".
std::string RetrText(std::string_view message);
std::string TopText(std::string_view message, int bodyLines);

// ToStoredForm for a text that comes in pieces.
class StoredFormEncoder {
public:
    // Appends the stored form of the next piece to `out`.
    void Add(std::string_view piece, std::string& out);
    // Appends what the end of the text still needs (the end of its last line).
    void Finish(std::string& out);

private:
    void EndLine(std::string& out);

    bool lineStart_ = true;
    bool madeLine_ = false;   // the current line follows a bare CR or LF
    bool afterCr_ = false;    // the last byte was a CR: a LF next is part of its line break
    bool pendingDot_ = false; // the line so far is one "." of the text, not written yet
};

// RetrText (no `bodyLines`) or TopText for a message that comes in pieces.
class MessageAnswer {
public:
    explicit MessageAnswer(std::optional<int> bodyLines = std::nullopt);
    // Appends the answer for the next piece of the message to `out`.
    void Add(std::string_view piece, std::string& out);
    // Appends the rest of the answer, the line "." last.
    void Finish(std::string& out);
    // TOP has all the lines it wants: later pieces add nothing.
    bool Complete() const { return complete_; }

private:
    void Cut(std::string_view stored, std::string& out);

    StoredFormEncoder encoder_;
    std::optional<int> bodyLines_;
    std::string stored_;      // TOP: the stored form of the current piece
    int body_ = -1;           // TOP: body lines sent; -1 while in the header
    bool lineStart_ = true;   // TOP: the next byte starts a line
    bool lineEmpty_ = true;   // TOP: the current line has no text so far
    bool complete_ = false;
};

class TMailBox;

// Makes the entries of a folder durable (fsync of the folder itself).
bool SyncFolder(const std::filesystem::path& folder, std::string* error = nullptr);

enum class FolderSync {
    Now,      // the store is durable when it returns
    ByCaller, // the caller syncs the folder (SyncFolder) before relying on the new name
};

// A message stored as it arrives: the text goes to a hidden temporary file of
// the target folder (never seen as a message), and Commit gives it a message
// name once it is whole on disk. Destroyed without a successful Commit, it
// leaves no file behind. Moves, never copies; one thread at a time.
class PendingMessage {
public:
    PendingMessage(PendingMessage&& other) noexcept;
    PendingMessage& operator=(PendingMessage&&) = delete;
    PendingMessage(const PendingMessage&) = delete;
    PendingMessage& operator=(const PendingMessage&) = delete;
    ~PendingMessage();

    // Adds the next piece of the text, with any line breaks (see ToStoredForm).
    // False once anything failed; later pieces are then dropped.
    bool Write(std::string_view piece);
    // Adds one line and its CR LF.
    bool WriteLine(std::string_view line);
    // Puts the message on disk (synced) under the next free message name, which
    // it returns; with FolderSync::ByCaller the name itself is durable only once
    // the caller has synced Folder(). nullopt, with the reason in `error`, when
    // anything failed; no file of the message is left then, except when only the
    // folder's sync failed. Once only.
    std::optional<std::string> Commit(std::string* error = nullptr, FolderSync sync = FolderSync::Now);
    // Where the message goes: the mail folder or its "Deleted" folder.
    const std::filesystem::path& Folder() const { return target_; }

    bool Failed() const { return !error_.empty(); }
    // The first failure; empty while none.
    const std::string& Error() const { return error_; }

private:
    friend class TMailBox;
    // With a `problem`, the store failed before it began.
    PendingMessage(std::shared_ptr<MailboxLocks> locks, std::filesystem::path target, std::string problem);
    bool Flush();
    void Fail(const std::string& what);
    void Discard();

    std::shared_ptr<MailboxLocks> locks_;
    std::filesystem::path target_;
    std::string temporary_; // the file's path while it exists
    int fd_ = -1;
    std::string buffer_;
    StoredFormEncoder encoder_;
    std::string error_;
};

class TMailBox {
public:
    explicit TMailBox(MailboxRegistry& registry = MailboxRegistry::Shared());
    TMailBox(std::string_view folder, bool saveSpam, MailboxRegistry& registry = MailboxRegistry::Shared());

    // Ends in "/" unless empty.
    const std::string& Folder() const { return folder_; }
    void SetFolder(std::string_view folder);
    std::filesystem::path DeletedFolder() const;

    bool SaveSpam = false; // rejected messages are kept in "Deleted"

    // The messages now in the folder. With `previous`, a message whose file name
    // was marked there keeps its mark.
    MailboxListing Rescan(std::string* error = nullptr) const;
    MailboxListing Rescan(const MailboxListing& previous, std::string* error = nullptr) const;

    // nullopt for a number outside the listing, or a file that cannot be read.
    std::optional<std::string> ReadMessage(const MailboxListing& listing, std::size_t number) const;
    std::optional<std::string> ReadTop(const MailboxListing& listing, std::size_t number, int bodyLines) const;
    // Hands the answer of RETR (no `bodyLines`) or TOP to `sink` in blocks of
    // about 64 KB as the file is read, so a message of any size needs little
    // memory; a smaller answer comes whole in one call. `sink` is first called
    // once that much of the file was read; it returns false to stop. False,
    // with the reason in `error`, for a number outside the listing, a file that
    // cannot be read or a refusing sink.
    bool StreamAnswer(const MailboxListing& listing, std::size_t number, std::optional<int> bodyLines,
                      const std::function<bool(std::string_view)>& sink, std::string* error = nullptr) const;
    // The UIDL text: the file name with every "." replaced by ":", ":", the size,
    // ":", the time as a signed number. nullopt outside the listing. A byte that
    // RFC 1939 does not allow in an id (outside "!".."~"), and "%", is written
    // as "%" and two hex digits, so a file copied in under any name gets a
    // usable id.
    std::optional<std::string> UniqueId(const MailboxListing& listing, std::size_t number) const;
    // Removes the files of the marked messages and makes the removal durable
    // (the folder is synced); one error text for each file that could not be
    // removed (a file already gone counts as removed).
    std::vector<std::string> Purge(const MailboxListing& listing) const;

    // Stores a new message in the folder, or in "Deleted" (created when missing)
    // with `toDeleted`. Returns the new file's name once the whole message is on
    // disk under it; nullopt and the reason in `error` when it could not be stored
    // (then no file of it remains).
    std::optional<std::string> StoreMessage(std::string_view text, bool toDeleted,
                                            std::string* error = nullptr) const;
    // StoreMessage for a text that comes in pieces (see PendingMessage). A
    // failure to begin shows in the answer's Error().
    PendingMessage BeginStore(bool toDeleted) const;
    // Removes what interrupted stores left behind. For the program's start.
    void RemoveStaleTemporaries() const;

    // With `take`: waits up to the lock's time-out for Lock; true when it got it.
    // Without: releases Lock (call it only after a successful take); true.
    // MailboxLockGuard does both for a scope.
    bool LockMailBox(bool take) const;
    const std::shared_ptr<MailboxLocks>& Locks() const { return locks_; }

    // The two fields of a user's record: the folder (plain string) and the
    // save-spam byte.
    void SaveToStream(ntg::CollectionWriter& writer) const;
    bool LoadFromStream(ntg::CollectionReader& reader);

    bool operator==(const TMailBox& other) const { return folder_ == other.folder_ && SaveSpam == other.SaveSpam; }

private:
    MailboxRegistry* registry_;
    std::string folder_;
    std::shared_ptr<MailboxLocks> locks_;
};

// Holds a folder's Lock for a scope and releases it on every way out.
class MailboxLockGuard {
public:
    MailboxLockGuard() = default;
    // Waits up to the lock's time-out, or `timeout`; Held() tells whether it got the lock.
    explicit MailboxLockGuard(const TMailBox& box);
    MailboxLockGuard(const TMailBox& box, std::chrono::milliseconds timeout);
    ~MailboxLockGuard() { Release(); }
    MailboxLockGuard(MailboxLockGuard&& other) noexcept : locks_(std::move(other.locks_)) {}
    MailboxLockGuard& operator=(MailboxLockGuard&& other) noexcept;
    MailboxLockGuard(const MailboxLockGuard&) = delete;
    MailboxLockGuard& operator=(const MailboxLockGuard&) = delete;

    bool Held() const { return locks_ != nullptr; }
    explicit operator bool() const { return Held(); }
    void Release();

private:
    std::shared_ptr<MailboxLocks> locks_; // set while the lock is held
};

} // namespace postkeep
