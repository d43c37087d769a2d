/*
 * Stores, lists, serves and removes the message files of a mail folder. A new message runs through
 * StoredFormEncoder into a temporary file, and Commit then publishes it under a free number found
 * from the counter. A reader first takes a MailboxListing with Rescan; message numbers refer to
 * that listing, not to the folder as it is now. StreamAnswer sends a listed file through
 * MessageAnswer, and Purge unlinks the entries marked in the listing. Boxes on the same folder get
 * one MailboxLocks from MailboxRegistry. Commit takes its StoreLock by itself, while Lock is left
 * to the callers.
 */
#include "postkeep/mailbox.h"

#include "platform/ini/ini.h"
#include "platform/text/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unordered_set>
#include <utility>

namespace postkeep {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDeletedFolder = "Deleted";
constexpr std::string_view kCounterFile = "counter.qm";
// Temporary files of stores in progress: hidden, and never ending in ".msg".
constexpr std::string_view kTemporaryPrefix = ".qm-store-";
// What an interrupted atomic write of the counter leaves (sys::AtomicWriteFile's naming).
constexpr std::string_view kCounterTemporaryPrefix = ".counter.qm.tmp-";

// Reads errno at the moment it runs, so call it before any close or unlink that could change the
// value.
std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// The length must exceed 4, so a file called just ".msg" is not a message. Upper-case ".MSG"
// counts.
bool HasMessageExtension(std::string_view name)
{
    return name.size() > 4 && text::SameText(name.substr(name.size() - 4), ".msg");
}

// Numbered names ("qm" digits ".msg") sort by their number, after them the rest by name.
struct StoringOrder {
    bool numbered = false;
    std::string_view digits; // without leading zeros
    std::string_view name;

    explicit StoringOrder(std::string_view fileName) : name(fileName)
    {
        // More than 6 characters means at least one digit: "qm.msg" has exactly 6 and sorts by
        // name. The test is case-sensitive, so "qm5.MSG" is listed but sorts among the other
        // names.
        if (fileName.size() > 6 && fileName.starts_with("qm") && fileName.ends_with(".msg")) {
            std::string_view number = fileName.substr(2, fileName.size() - 6);
            if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                numbered = true;
                // For a name of zeros only, find_first_not_of gives npos; the min turns that into
                // an empty view, which sorts before every other number.
                digits = number.substr(std::min(number.find_first_not_of('0'), number.size()));
            }
        }
    }

    bool operator<(const StoringOrder& other) const
    {
        if (numbered != other.numbered)
            return numbered;
        // Without leading zeros the shorter number is the smaller one, so "qm9.msg" (1 digit)
        // comes before "qm0000000010.msg" (2 digits). Only equal lengths need the text comparison
        // below.
        if (numbered && digits.size() != other.digits.size())
            return digits.size() < other.digits.size();
        if (numbered && digits != other.digits)
            return digits < other.digits;
        // Also decides between two spellings of one number: "qm007.msg" and "qm7.msg" both have
        // the digits "7", and the first sorts ahead by name. Without it the two would compare as
        // equal.
        return name < other.name;
    }
};

// write may take only part of the bytes, so the loop drops what was taken and goes on with the
// rest. On false, some bytes may already be in the file and errno holds the reason.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Gives `temporary` the name `target` unless that name exists (EEXIST then).
bool PublishWithoutReplacing(const fs::path& temporary, const fs::path& target)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these errors mean that the flag is not supported. EEXIST and the others go back to the
    // caller with errno intact, because Commit tells a taken name from a real failure by it.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without the flag: a hard link never replaces either.
    if (::link(temporary.c_str(), target.c_str()) != 0)
        return false;
    ::unlink(temporary.c_str());
    return true;
}

// Gives 0 for a missing, damaged or out-of-range counter, which makes Commit try number 1 first.
// The whole value must be digits of a positive number: "12x" stops the parser before the end and
// gives 0.
std::int64_t ReadCounter(const fs::path& folder)
{
    const std::string value = ini::IniFile(folder / kCounterFile).ReadString("Highest", "Count", "0");
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // A number beyond any real count is damage: the search then starts at 1.
    constexpr std::int64_t kMostMessages = 999'999'999'999'999;
    return ec == std::errc() && end == value.data() + value.size() && number > 0 && number <= kMostMessages ? number
                                                                                                            : 0;
}

// Replaces the counter atomically but without syncing it: it is only a hint,
// and whoever syncs the folder next makes the new name durable with the
// message it counts.
void WriteCounter(const fs::path& folder, std::int64_t number)
{
    ini::IniDocument counter;
    counter.SetValue("Highest", "Count", std::to_string(number));
    std::string temporary = (folder / (std::string(kCounterTemporaryPrefix) + "XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    // mkostemp creates the file with mode 0600; fchmod makes the counter readable to other users
    // before it gets its final name.
    const bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, counter.Text());
    // close stands first in the condition so that it runs whether or not the write succeeded. On
    // any failure the old counter stays in place and only the temporary file goes.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), (folder / kCounterFile).c_str()) != 0)
        ::unlink(temporary.c_str());
}

} // namespace

bool SyncFolder(const fs::path& folder, std::string* error)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // The error text is built before the close below, which could overwrite errno.
        SetError(error, ErrnoText("cannot sync " + folder.string()));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// ---------------------------------------------------------------- locks

bool BinarySemaphore::TryAcquireFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting and after each wake-up, so a semaphore that is
    // already free is taken at once, and a spurious wake-up takes nothing.
    if (!freed_.wait_for(lock, timeout, [this] { return free_; }))
        return false;
    free_ = false;
    return true;
}

void BinarySemaphore::Release()
{
    {
        std::lock_guard lock(mutex_);
        // A flag, not a count: two releases in a row still let only one waiter in.
        free_ = true;
    }
    freed_.notify_one();
}

MailboxRegistry& MailboxRegistry::Shared()
{
    static MailboxRegistry registry;
    return registry;
}

// Brings different spellings of a path to one key, since two keys for one folder would mean two
// independent locks. All boxes without a folder share the empty key.
std::shared_ptr<MailboxLocks> MailboxRegistry::Get(const fs::path& folder)
{
    std::string key;
    if (!folder.empty()) {
        std::error_code ec;
        // Resolves symbolic links in the part of the path that exists, so a folder not created yet
        // still gets a key. If that fails, the path is only normalized as text.
        fs::path real = fs::weakly_canonical(fs::absolute(folder, ec), ec);
        if (ec)
            real = fs::absolute(folder, ec).lexically_normal();
        key = real.string();
        // SetFolder adds a "/" at the end, so "/mail/a/" and "/mail/a" must be made equal here.
        // The root "/" keeps its only character.
        while (key.size() > 1 && key.back() == '/')
            key.pop_back();
    }
    std::lock_guard lock(mutex_);
    // The map holds weak pointers only, so entries of folders no longer in use are dropped on each
    // call, and the map does not grow with every folder ever opened.
    std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<MailboxLocks>& slot = locks_[key];
    std::shared_ptr<MailboxLocks> locks = slot.lock();
    // Lookup and creation happen under one hold of mutex_; otherwise two threads opening the same
    // folder could each create their own locks.
    if (!locks) {
        locks = std::make_shared<MailboxLocks>(lockTimeout_);
        slot = locks;
    }
    return locks;
}

MailboxLockGuard::MailboxLockGuard(const TMailBox& box) : locks_(box.Locks())
{
    // On a time-out the pointer is dropped, so Held() is false and the destructor does not release
    // a lock that someone else holds.
    if (!locks_->Lock.TryAcquireFor(locks_->LockTimeout))
        locks_.reset();
}

MailboxLockGuard::MailboxLockGuard(const TMailBox& box, std::chrono::milliseconds timeout) : locks_(box.Locks())
{
    if (!locks_->Lock.TryAcquireFor(timeout))
        locks_.reset();
}

MailboxLockGuard& MailboxLockGuard::operator=(MailboxLockGuard&& other) noexcept
{
    if (this != &other) {
        // The lock held so far is released before the other one is taken over; overwriting the
        // pointer alone would leave that semaphore taken.
        Release();
        locks_ = std::move(other.locks_);
    }
    return *this;
}

void MailboxLockGuard::Release()
{
    if (locks_) {
        locks_->Lock.Release();
        locks_.reset();
    }
}

// ---------------------------------------------------------------- listing

const StatMailRec* MailboxListing::Item(std::size_t number) const
{
    return number >= 1 && number <= Items.size() ? &Items[number - 1] : nullptr;
}

bool MailboxListing::MarkDeleted(std::size_t number)
{
    if (number < 1 || number > Items.size())
        return false;
    Items[number - 1].Deleted = true;
    return true;
}

void MailboxListing::ClearMarks()
{
    for (auto& item : Items)
        item.Deleted = false;
}

MailboxListing ListMessageFiles(const fs::path& folder, std::string* error)
{
    MailboxListing listing;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetError(error, ErrnoText("cannot list " + folder.string()));
        return listing;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        struct stat st{};
        // The status comes through the open directory and follows symbolic links. A file removed
        // since readdir returned its name is passed over like a folder or another non-regular
        // file, without an error.
        if (!HasMessageExtension(name) || ::fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        listing.Items.push_back({PackedFileTime(st.st_mtim.tv_sec), static_cast<std::uint64_t>(st.st_size),
                                 std::string(name), false});
        listing.TotalSize += static_cast<std::uint64_t>(st.st_size);
    }
    ::closedir(dir);
    std::sort(listing.Items.begin(), listing.Items.end(), [](const StatMailRec& a, const StatMailRec& b) {
        return StoringOrder(a.FileName) < StoringOrder(b.FileName);
    });
    return listing;
}

// The padding is a minimum width: 42 gives "qm0000000042.msg", and a number of 11 digits is
// written whole.
std::string MessageFileName(std::int64_t number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 10)
        digits.insert(0, 10 - digits.size(), '0');
    return "qm" + digits + ".msg";
}

// Packs the local time into bit fields: 16 December 2026, 07:16:02 becomes 46<<25 | 12<<21 |
// 16<<16 | 7<<11 | 16<<5 | 1 = 0x5D903A01. From 2044 on the year field reaches 64 and sets bit 31,
// so the result is negative.
std::int32_t PackedFileTime(std::time_t time)
{
    std::tm local{};
    if (!::localtime_r(&time, &local) || local.tm_year < 80)
        return (1 << 21) | (1 << 16); // 1 January 1980, 00:00:00
    if (local.tm_year > 80 + 127)
        return static_cast<std::int32_t>(0xFF9FBF7Du); // 31 December 2107, 23:59:58
    // Seconds are held to 59, so a leap second of 60 gives 29 like 58 and 59.
    const std::uint32_t packed = std::uint32_t(local.tm_year - 80) << 25 | std::uint32_t(local.tm_mon + 1) << 21 |
                                 std::uint32_t(local.tm_mday) << 16 | std::uint32_t(local.tm_hour) << 11 |
                                 std::uint32_t(local.tm_min) << 5 | std::uint32_t(std::min(local.tm_sec, 59) / 2);
    return static_cast<std::int32_t>(packed);
}

// ---------------------------------------------------------------- message texts

void StoredFormEncoder::EndLine(std::string& out)
{
    // The line was a single "." of the text, so it is written doubled; a bare "." would end the
    // answer for a POP3 client.
    if (pendingDot_)
        out += "..";
    pendingDot_ = false;
    out += "\r\n";
    lineStart_ = true;
}

// Works byte by byte only around line breaks and line starts and copies the rest in runs. All
// state is in the members, so a piece may end anywhere, even between CR and LF. "a\n.b" becomes
// "a\r\n..b", while "a\r\n.b" stays as it is because its "." counts as already stuffed.
void StoredFormEncoder::Add(std::string_view piece, std::string& out)
{
    std::size_t i = 0;
    while (i < piece.size()) {
        const char c = piece[i];
        if (afterCr_) {
            afterCr_ = false;
            if (c == '\n') { // the LF of a CR LF: the line break is already written
                // The break was a full CR LF after all, so the next line is one of the text's own
                // and its leading "." must not be doubled.
                madeLine_ = false;
                ++i;
                continue;
            }
        }
        if (c == '\r' || c == '\n') {
            EndLine(out);
            afterCr_ = c == '\r';
            // Set for a CR too, before it is known whether a LF follows; the branch above takes it
            // back if one does.
            madeLine_ = true;
            ++i;
            continue;
        }
        if (lineStart_) {
            lineStart_ = false;
            if (c == '.') {
                // A made line is stuffed; a "." of the text waits to see whether it is the whole line.
                if (madeLine_)
                    out += "..";
                else
                    pendingDot_ = true;
                ++i;
                continue;
            }
        } else if (pendingDot_) {
            // More text follows the held-back ".", so the line is not a lone dot and the "." goes
            // out single. A line ".." therefore stays "..".
            out += '.';
            pendingDot_ = false;
        }
        const std::size_t end = std::min(piece.find_first_of("\r\n", i), piece.size());
        out.append(piece.substr(i, end - i));
        i = end;
    }
}

void StoredFormEncoder::Finish(std::string& out)
{
    afterCr_ = false;
    // A text that already ends with a line break gets no second one, and an empty text stays
    // empty.
    if (!lineStart_)
        EndLine(out);
}

std::string ToStoredForm(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    StoredFormEncoder encoder;
    encoder.Add(text, out);
    encoder.Finish(out);
    return out;
}

MessageAnswer::MessageAnswer(std::optional<int> bodyLines) : bodyLines_(bodyLines) {}

void MessageAnswer::Add(std::string_view piece, std::string& out)
{
    if (complete_)
        return;
    if (!bodyLines_) {
        encoder_.Add(piece, out);
        return;
    }
    // TOP needs the encoded text first, because Cut counts lines by their CR LF. The member string
    // is reused so that its memory serves the next piece.
    stored_.clear();
    encoder_.Add(piece, stored_);
    Cut(stored_, out);
}

void MessageAnswer::Finish(std::string& out)
{
    // A TOP that already has its lines skips the encoder, so a line cut off in the middle of the
    // message adds nothing. The closing "." line is appended in every case, so call this once.
    if (!complete_ && !bodyLines_) {
        encoder_.Finish(out);
    } else if (!complete_) {
        stored_.clear();
        encoder_.Finish(stored_);
        Cut(stored_, out);
    }
    complete_ = true;
    out += ".\r\n";
}

// Passes whole header lines, the empty line after them and then body lines up
// to the limit. `stored` holds line breaks as whole CR LF pairs only.
void MessageAnswer::Cut(std::string_view stored, std::string& out)
{
    const int limit = std::max(*bodyLines_, 0);
    std::size_t pos = 0;
    while (pos < stored.size()) {
        // Tested only at a line start, so a line spread over several pieces is passed whole. In
        // the header body_ is -1, below any limit.
        if (lineStart_ && body_ >= limit) {
            complete_ = true;
            return;
        }
        const std::size_t lf = stored.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? stored.size() : lf + 1;
        out.append(stored.substr(pos, end - pos));
        if (lf == std::string_view::npos) {
            lineStart_ = false;
            lineEmpty_ = false;
        } else {
            // A line's last part longer than its CR LF holds text. Text that came in an earlier
            // piece has already cleared lineEmpty_, so a "\r\n" alone does not then count as an
            // empty line.
            if (end - pos > 2)
                lineEmpty_ = false;
            // The empty line after the header sets the count to 0 and is not counted itself. With
            // a limit of 1, "A: b", "", "x", "y" passes the first three lines: body_ goes -1, 0, 1
            // and "y" is cut.
            if (body_ >= 0)
                ++body_;
            else if (lineEmpty_)
                body_ = 0;
            lineStart_ = true;
            lineEmpty_ = true;
        }
        pos = end;
    }
    // Checked again at the end of the piece, so that Complete() is true as soon as the last wanted
    // line is out and StreamAnswer can stop reading.
    complete_ = lineStart_ && body_ >= limit;
}

std::string RetrText(std::string_view message)
{
    std::string out;
    MessageAnswer answer;
    answer.Add(message, out);
    answer.Finish(out);
    return out;
}

std::string TopText(std::string_view message, int bodyLines)
{
    std::string out;
    MessageAnswer answer(bodyLines);
    answer.Add(message, out);
    answer.Finish(out);
    return out;
}

// ---------------------------------------------------------------- TMailBox

TMailBox::TMailBox(MailboxRegistry& registry) : registry_(&registry), locks_(registry.Get({})) {}

TMailBox::TMailBox(std::string_view folder, bool saveSpam, MailboxRegistry& registry)
    : SaveSpam(saveSpam), registry_(&registry)
{
    SetFolder(folder);
}

// Switches to the locks of the new folder. A lock taken with LockMailBox(true) must be released
// before this call, as LockMailBox(false) would then act on the new folder's lock; a
// MailboxLockGuard keeps its own pointer and is not affected.
void TMailBox::SetFolder(std::string_view folder)
{
    folder_ = folder;
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
    locks_ = registry_->Get(folder_);
}

fs::path TMailBox::DeletedFolder() const
{
    return fs::path(folder_) / kDeletedFolder;
}

MailboxListing TMailBox::Rescan(std::string* error) const
{
    return ListMessageFiles(folder_, error);
}

MailboxListing TMailBox::Rescan(const MailboxListing& previous, std::string* error) const
{
    // The views point into `previous`, which must stay unchanged until the new listing has its
    // marks. Marks go by name and not by number, since numbers shift when files come or go.
    std::unordered_set<std::string_view> marked;
    for (const auto& item : previous.Items)
        if (item.Deleted)
            marked.insert(item.FileName);
    MailboxListing listing = Rescan(error);
    for (auto& item : listing.Items)
        item.Deleted = marked.contains(item.FileName);
    return listing;
}

// The file is opened by its listed name, so one removed since the scan fails here. If reading
// fails after some blocks have gone to `sink`, the answer stops without its closing "." line.
bool TMailBox::StreamAnswer(const MailboxListing& listing, std::size_t number, std::optional<int> bodyLines,
                            const std::function<bool(std::string_view)>& sink, std::string* error) const
{
    const StatMailRec* item = listing.Item(number);
    if (!item) {
        SetError(error, "no message " + std::to_string(number));
        return false;
    }
    const fs::path file = fs::path(folder_) / item->FileName;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, ErrnoText("cannot read " + file.string()));
        return false;
    }
    constexpr std::size_t kBlock = 64 * 1024;
    const std::unique_ptr<char[]> block(new char[kBlock]);
    std::string out;
    MessageAnswer answer(bodyLines);
    bool sent = true;
    for (;;) {
        const ssize_t got = ::read(fd, block.get(), kBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            SetError(error, ErrnoText("cannot read " + file.string()));
            ::close(fd);
            return false;
        }
        if (got == 0 || answer.Complete())
            break;
        answer.Add(std::string_view(block.get(), static_cast<std::size_t>(got)), out);
        // Handed on in large pieces only: a usual message, with its closing ".", goes out in one.
        if (out.size() >= kBlock) {
            // A refusal leaves `sent` false, which skips Finish below, so `sink` is not called
            // again.
            if (!(sent = sink(out)))
                break;
            out.clear();
        }
    }
    ::close(fd);
    if (sent) {
        answer.Finish(out);
        sent = sink(out);
    }
    if (!sent)
        SetError(error, "the answer could not be sent");
    return sent;
}

std::optional<std::string> TMailBox::ReadMessage(const MailboxListing& listing, std::size_t number) const
{
    std::string text;
    const auto collect = [&text](std::string_view block) { return text.append(block), true; };
    return StreamAnswer(listing, number, std::nullopt, collect) ? std::optional(std::move(text)) : std::nullopt;
}

std::optional<std::string> TMailBox::ReadTop(const MailboxListing& listing, std::size_t number, int bodyLines) const
{
    std::string text;
    const auto collect = [&text](std::string_view block) { return text.append(block), true; };
    return StreamAnswer(listing, number, bodyLines, collect) ? std::optional(std::move(text)) : std::nullopt;
}

// Built from the listing alone, without opening the file. "my mail.msg" with 120 bytes gives
// "my%20mail:msg:120:" and the packed time. The id changes when the file's size or modification
// time does.
std::optional<std::string> TMailBox::UniqueId(const MailboxListing& listing, std::size_t number) const
{
    const StatMailRec* item = listing.Item(number);
    if (!item)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string id;
    for (const char c : item->FileName) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '.') {
            id += ':';
        } else if (byte < 0x21 || byte > 0x7E || c == '%') {
            id += '%';
            id += kHex[byte >> 4];
            id += kHex[byte & 0xF];
        } else {
            id += c;
        }
    }
    return id + ":" + std::to_string(item->Size) + ":" + std::to_string(item->Time);
}

// Marks are read from the listing passed in, so messages stored after that scan are not touched.
// One failure does not stop the others.
std::vector<std::string> TMailBox::Purge(const MailboxListing& listing) const
{
    std::vector<std::string> failures;
    bool removed = false;
    for (const auto& item : listing.Items) {
        if (!item.Deleted)
            continue;
        const fs::path file = fs::path(folder_) / item.FileName;
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            failures.push_back(ErrnoText("cannot remove " + file.string()));
        else
            removed = true;
    }
    // One sync after the loop covers all the removals, instead of one for each file.
    if (removed)
        SyncFolder(folder_);
    return failures;
}

// ---------------------------------------------------------------- storing

PendingMessage::PendingMessage(std::shared_ptr<MailboxLocks> locks, fs::path target, std::string problem)
    : locks_(std::move(locks)), target_(std::move(target)), error_(std::move(problem))
{
    if (Failed())
        return;
    // The whole message goes to a temporary file first: a crash or a full disk
    // never leaves a partial message under a message name.
    temporary_ = (target_ / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        Fail("cannot write a message into " + target_.string());
    }
}

// The source is left with no descriptor and no path, so its destructor neither closes nor deletes
// the file that now belongs to this object.
PendingMessage::PendingMessage(PendingMessage&& other) noexcept
    : locks_(std::move(other.locks_)), target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})), fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)), encoder_(other.encoder_), error_(std::move(other.error_))
{
}

PendingMessage::~PendingMessage()
{
    Discard();
}

// May run any number of times, as it resets what it releases. After a successful Commit both
// members are already empty, so the destructor leaves the stored message alone.
void PendingMessage::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

void PendingMessage::Fail(const std::string& what)
{
    // Keeps the first error only, and reads errno before Discard, whose close and unlink could
    // change it.
    if (error_.empty())
        error_ = ErrnoText(what);
    Discard();
}

bool PendingMessage::Flush()
{
    if (!Failed() && !WriteAll(fd_, buffer_))
        Fail("cannot write a message into " + target_.string());
    // Emptied after a failure as well, so text that can no longer be stored does not pile up in
    // memory.
    buffer_.clear();
    return !Failed();
}

bool PendingMessage::Write(std::string_view piece)
{
    if (Failed())
        return false;
    constexpr std::size_t kBlock = 64 * 1024;
    encoder_.Add(piece, buffer_);
    return buffer_.size() < kBlock || Flush();
}

// The break is a full CR LF, so a leading "." of the next line is not doubled: lines must come
// already dot-stuffed. A line that is just "." is stored as "..".
bool PendingMessage::WriteLine(std::string_view line)
{
    return Write(line) && Write("\r\n");
}

// Syncs and closes the file before it gets a message name, so the name never stands for text that
// is not yet on disk. The slow writing happens before StoreLock is taken, which covers only the
// choice of the name, the counter and the folder's sync.
std::optional<std::string> PendingMessage::Commit(std::string* error, FolderSync sync)
{
    // No error but no descriptor means that an earlier Commit closed the file.
    if (!Failed() && fd_ < 0)
        error_ = "the message was already stored";
    if (!Failed()) {
        encoder_.Finish(buffer_);
        if (Flush() && ::fsync(fd_) != 0)
            Fail("cannot write a message into " + target_.string());
    }
    if (!Failed()) {
        // The member is cleared before the close, so that Fail, which calls Discard, does not
        // close the same descriptor twice.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            Fail("cannot write a message into " + target_.string());
    }
    if (Failed()) {
        SetError(error, error_);
        return std::nullopt;
    }

    std::lock_guard storing(locks_->StoreLock);
    std::int64_t number = ReadCounter(target_);
    std::string name;
    // Counts up from the last number used: with 12 in the counter, 13 is tried first, and if
    // "qm0000000013.msg" exists, 14. Only a taken name continues the loop; any other error ends
    // the store.
    for (;;) {
        name = MessageFileName(++number);
        if (PublishWithoutReplacing(temporary_, target_ / name))
            break;
        if (errno != EEXIST) {
            Fail("cannot store " + (target_ / name).string());
            SetError(error, error_);
            return std::nullopt;
        }
    }
    // The file now has its message name, and Discard must have nothing left to delete.
    temporary_.clear();
    // The message is stored whatever happens to the counter: it only shortens the
    // next search for a free name.
    WriteCounter(target_, number);
    if (sync == FolderSync::Now && !SyncFolder(target_, error))
        return std::nullopt; // on disk all the same, but not known to stay there
    return name;
}

PendingMessage TMailBox::BeginStore(bool toDeleted) const
{
    if (folder_.empty())
        return PendingMessage(locks_, {}, "the mailbox has no folder");
    const fs::path target = toDeleted ? DeletedFolder() : fs::path(folder_);
    // A folder that already exists is fine. Only the last level is created, so the mail folder
    // itself must be there.
    if (toDeleted && ::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST)
        return PendingMessage(locks_, target, ErrnoText("cannot create " + target.string()));
    return PendingMessage(locks_, target, {});
}

std::optional<std::string> TMailBox::StoreMessage(std::string_view text, bool toDeleted, std::string* error) const
{
    PendingMessage pending = BeginStore(toDeleted);
    // The result can be ignored: a failed Write is kept in the object, and Commit reports it.
    pending.Write(text);
    return pending.Commit(error);
}

// A PendingMessage does not hold StoreLock while its text arrives, so its temporary file would be
// removed as well; run this before any store begins.
void TMailBox::RemoveStaleTemporaries() const
{
    if (folder_.empty())
        return;
    std::lock_guard storing(locks_->StoreLock);
    for (const fs::path& folder : {fs::path(folder_), DeletedFolder()}) {
        std::error_code ec;
        // A folder that cannot be opened, such as a missing "Deleted", sets `ec` and is skipped. A
        // failed removal does not end the loop, since increment sets `ec` anew.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (const std::string name = it->path().filename().string();
                name.starts_with(kTemporaryPrefix) || name.starts_with(kCounterTemporaryPrefix))
                fs::remove(it->path(), ec);
    }
}

bool TMailBox::LockMailBox(bool take) const
{
    if (take)
        return locks_->Lock.TryAcquireFor(locks_->LockTimeout);
    locks_->Lock.Release();
    return true;
}

void TMailBox::SaveToStream(ntg::CollectionWriter& writer) const
{
    writer.StoredString(text::ToCp1251(folder_));
    writer.Byte(SaveSpam ? 1 : 0);
}

bool TMailBox::LoadFromStream(ntg::CollectionReader& reader)
{
    std::string folder;
    std::uint8_t saveSpam = 0;
    // Both fields are read, in the order SaveToStream writes them, before anything is changed, so
    // a short record leaves the box as it was.
    if (!reader.StoredString(folder) || !reader.Byte(saveSpam))
        return false;
    SetFolder(text::FromCp1251(folder));
    SaveSpam = saveSpam != 0;
    return true;
}

} // namespace postkeep
