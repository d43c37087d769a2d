/*
 * Appends log lines to a text file and notes in an index file where each entry begins and how long
 * it is, so that a reader can pick up new entries without parsing the text. LogLines splits, fills
 * and dates the lines, then hands them to Write, which appends to the log, then to the index, and
 * has Rotate move the pair aside when the size limit would be passed. The logger's descriptors,
 * sizes and error text are guarded by one mutex, which is held while Write and Rotate run.
 * LogFollower shares only the files with the logger: it has its own read handles and recognises a
 * pair by the device and inode of its index.
 */
#include "postkeep/logger.h"

#include "platform/ini/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace postkeep {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogFile = "log.txt";
constexpr std::string_view kIndexFile = "Index.dat";
constexpr std::string_view kOldLogFile = "log.1.txt";
constexpr std::string_view kOldIndexFile = "Index.1.dat";
// A record is two little-endian 32-bit numbers: the entry's byte offset in the log, then its
// length including the CR LF.
constexpr std::size_t kRecordSize = 8;

// The tags are padded to nine characters, as in SourceTag, so that the columns after them line up.
// A value outside the enum gives an empty tag.
std::string_view LevelTag(LogLevel level)
{
    switch (level) {
    case LogLevel::None: return "[None]   ";
    case LogLevel::Warning: return "[Warning]";
    case LogLevel::Error: return "[Error]  ";
    case LogLevel::Info: return "[Info]   ";
    }
    return {};
}

std::string_view SourceTag(LogSource source)
{
    switch (source) {
    case LogSource::SMTP: return "[SMTP]   ";
    case LogSource::POP3: return "[POP3]   ";
    case LogSource::MPOP: return "[MPOP]   ";
    }
    return {};
}

// The lines of a text: CR LF, CR and LF each end one; a last line without an end counts.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    // The views point into the caller's text, which must outlive them. "a\r\n\r\nb" gives "a", ""
    // and "b"; an empty text gives no line at all.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Keeps an argument on one log line: a line feed inside it becomes the four characters \x0A. Bytes
// from 0x80 up are copied as they are, so UTF-8 text stays readable.
std::string EscapeControls(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The first "%<letter>" in any case.
std::size_t FindPlaceholder(std::string_view text, char letter)
{
    for (std::size_t pos = text.find('%'); pos != std::string_view::npos && pos + 1 < text.size();
         pos = text.find('%', pos + 1)) {
        // Setting bit 0x20 turns an ASCII capital into its small letter, so `letter` must be given
        // in lower case. A "%" at the very end of the text is no placeholder.
        if ((text[pos + 1] | 0x20) == letter)
            return pos;
    }
    return std::string_view::npos;
}

// write() may take only part of the bytes, so the rest is offered again until nothing is left. On
// false, some of the bytes may already be in the file, and the caller has to put its size right.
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

// Reads exactly `size` bytes at `offset`; false when fewer are there.
bool ReadAt(int fd, std::uint64_t offset, std::size_t size, std::string& out)
{
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 is the end of the file; without this test the loop would never end on a
        // short file.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::uint32_t Le32(const char* bytes)
{
    std::uint32_t value = 0;
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // higher bytes. The bytes 00 02 00 00 give 512.
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

void PutLe32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

int OpenForAppend(const fs::path& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

} // namespace

// Each argument fills the first placeholder of its kind still open in the line's own text.
// Inserted text is a separate piece that is not searched, so a "%d" inside an argument stays
// literal: "%s took %d" with "a%d" and 5 gives "a%d took 5". An argument without a matching
// placeholder is dropped, and a placeholder without an argument stays as written.
std::string ApplyLogArgs(std::string_view line, std::span<const LogArg> args)
{
    struct Piece {
        std::string text;
        bool own; // the line's own text, where placeholders are looked for
    };
    std::vector<Piece> pieces{{std::string(line), true}};
    for (const auto& arg : args) {
        const char letter = arg.IsNumber() ? 'd' : 's';
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (!pieces[i].own)
                continue;
            const std::size_t pos = FindPlaceholder(pieces[i].text, letter);
            if (pos == std::string::npos)
                continue;
            // The tail is copied out before the resize below cuts it off; it remains the line's
            // own text, open to later arguments.
            std::string after = pieces[i].text.substr(pos + 2);
            pieces[i].text.resize(pos);
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                          {Piece{EscapeControls(arg.Text()), false}, Piece{std::move(after), true}});
            break;
        }
    }
    std::string out;
    for (const auto& piece : pieces)
        out += piece.text;
    return out;
}

// Gives local time with English names whatever the locale, since the names come from the tables
// here.
std::string FormatLogDate(std::time_t time)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    ::localtime_r(&time, &local);
    const long offset = local.tm_gmtoff / 60;
    // The sign is printed separately, so hours and minutes are taken from the absolute value: an
    // offset of -12600 seconds is -210 minutes and prints as "-0330".
    const long absolute = offset < 0 ? -offset : offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return buffer;
}

std::string FormatLogLine(LogLevel level, LogSource source, std::string_view text, pid_t threadId, std::time_t time)
{
    std::string line = "[" + FormatLogDate(time) + "] ";
    line += LevelTag(level);
    line += "[" + std::to_string(threadId) + "] ";
    line += SourceTag(source);
    line += text;
    return line;
}

// ---------------------------------------------------------------- writer

TLogger::TLogger(fs::path folder, std::uint64_t sizeLimit) : folder_(std::move(folder)), sizeLimit_(sizeLimit)
{
    std::lock_guard lock(mutex_);
    if (Open(openError_)) {
        struct stat st{};
        ::fstat(indexFd_, &st);
        // The identity stored is that of the index file, not the log, because LogFollower compares
        // it with the index it opens. The sizes are those before this logger's first entry.
        start_ = LogPosition{logSize_, indexSize_, st.st_dev, st.st_ino};
    }
}

TLogger::~TLogger()
{
    Close();
}

bool TLogger::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return logFd_ >= 0;
}

// Returns a copy made under the lock, since a rotation on another thread can rewrite the text.
std::string TLogger::OpenError() const
{
    std::lock_guard lock(mutex_);
    return openError_;
}

// Opens both files or neither: on failure Close releases whichever one did open, and logFd_ of -1
// then marks the logger as closed.
bool TLogger::Open(std::string& error)
{
    std::error_code ec;
    fs::create_directories(folder_, ec);
    logFd_ = OpenForAppend(folder_ / kLogFile);
    indexFd_ = logFd_ >= 0 ? OpenForAppend(folder_ / kIndexFile) : -1;
    struct stat logStat{}, indexStat{};
    if (logFd_ < 0 || indexFd_ < 0 || ::fstat(logFd_, &logStat) != 0 || ::fstat(indexFd_, &indexStat) != 0) {
        error = "cannot open the log in " + folder_.string() + ": " + std::strerror(errno);
        Close();
        return false;
    }
    logSize_ = static_cast<std::uint64_t>(logStat.st_size);
    // A record cut by a crash is dropped, so the records stay in step.
    indexSize_ = static_cast<std::uint64_t>(indexStat.st_size) / kRecordSize * kRecordSize;
    // For example, an index of 20 bytes is cut to 16, so the next record appended starts on a
    // multiple of 8, where readers look for it.
    if (indexSize_ != static_cast<std::uint64_t>(indexStat.st_size))
        ::ftruncate(indexFd_, static_cast<off_t>(indexSize_));
    error.clear();
    return true;
}

void TLogger::Close()
{
    if (logFd_ >= 0)
        ::close(logFd_);
    if (indexFd_ >= 0)
        ::close(indexFd_);
    logFd_ = indexFd_ = -1;
}

// Keeps one old pair, since rename replaces the previous one. Renaming leaves the inode unchanged,
// which is how a follower finds its pair under the old name. If the new pair cannot be opened, the
// logger stays closed and Write drops what follows.
void TLogger::Rotate()
{
    Close();
    // The log goes first: a reader that still sees the old index keeps reading
    // the old log through the handle it holds.
    ::rename((folder_ / kLogFile).c_str(), (folder_ / kOldLogFile).c_str());
    ::rename((folder_ / kIndexFile).c_str(), (folder_ / kOldIndexFile).c_str());
    Open(openError_);
}

void TLogger::Write(const std::string& entry)
{
    // With a limit of 65536 and 65500 bytes in the log, an entry of 36 bytes still fits and one of
    // 37 rotates first. An empty log is not rotated, so an entry larger than the whole limit is
    // still written.
    if (logFd_ >= 0 && logSize_ > 0 && logSize_ + entry.size() > sizeLimit_)
        Rotate();
    if (logFd_ < 0)
        return;
    const std::uint64_t offset = logSize_;
    if (!WriteAll(logFd_, entry)) {
        // Part of the entry may be there: take the real size, and write no record for it.
        struct stat st{};
        if (::fstat(logFd_, &st) == 0)
            logSize_ = static_cast<std::uint64_t>(st.st_size);
        return;
    }
    logSize_ += entry.size();
    std::string record;
    // The offset has to fit in 32 bits; limits from ReadLogSizeLimit stay below 4 GiB for this.
    PutLe32(record, static_cast<std::uint32_t>(offset));
    PutLe32(record, static_cast<std::uint32_t>(entry.size()));
    // If the record cannot be written, the entry stays in the log text, but followers, which go by
    // the index, do not see it.
    if (WriteAll(indexFd_, record))
        indexSize_ += kRecordSize;
    else
        ::ftruncate(indexFd_, static_cast<off_t>(indexSize_)); // keep whole records only
}

// Thread and time are taken once, so all lines of a call carry the same stamp, and they are
// written under one lock, so other threads' lines cannot fall between them. The split comes before
// the arguments go in, and each line starts again from the first argument.
void TLogger::LogLines(LogLevel level, LogSource source, std::string_view format, std::span<const LogArg> args)
{
    const pid_t thread = ::gettid();
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> entries;
    for (const std::string_view line : SplitLines(format))
        entries.push_back(FormatLogLine(level, source, ApplyLogArgs(line, args), thread, now) + "\r\n");
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries)
        Write(entry);
}

void TLogger::LogText(LogLevel level, LogSource source, std::string_view text)
{
    LogFmt(level, source, text, "");
}

std::uint64_t ReadLogSizeLimit(const ini::IniFile& settings)
{
    constexpr int kDefaultKB = static_cast<int>(TLogger::kDefaultSizeLimit >> 10);
    constexpr int kLowestKB = 64;
    constexpr int kHighestKB = (4 << 20) - 1; // just under 4 GiB
    const int kb = std::clamp(settings.ReadInteger("Log", "MaxSizeKB", kDefaultKB), kLowestKB, kHighestKB);
    // Widened before the shift, because the highest setting, 4194303 KB, would overflow an int as
    // bytes. A setting of 10 is raised to 64 and gives 65536.
    return static_cast<std::uint64_t>(kb) << 10;
}

// ---------------------------------------------------------------- reader

LogFollower::LogFollower(fs::path folder, const LogPosition& start) : folder_(std::move(folder))
{
    // The start may lie in the pair the logger has since moved aside.
    for (const auto& [log, index] : {std::pair{kLogFile, kIndexFile}, std::pair{kOldLogFile, kOldIndexFile}}) {
        // OpenPair takes device_ and inode_ from the index it opened and sets the position to 0,
        // so the fallback below reads from the first record.
        if (OpenPair(folder_ / log, folder_ / index)) {
            if (device_ == start.Device && inode_ == start.Inode) {
                indexPos_ = start.Index;
                return;
            }
            ClosePair();
        }
    }
    // Neither: every entry of the current pair is new.
    OpenPair(folder_ / kLogFile, folder_ / kIndexFile);
}

// Starts behind the entries already there. A record only partly written is left out of the
// position, so it is read once it is whole. If the pair cannot be opened yet, ReadNew tries again
// and then reads from the beginning.
LogFollower::LogFollower(fs::path folder) : folder_(std::move(folder))
{
    if (OpenPair(folder_ / kLogFile, folder_ / kIndexFile)) {
        struct stat st{};
        if (::fstat(indexFd_, &st) == 0)
            indexPos_ = static_cast<std::uint64_t>(st.st_size) / kRecordSize * kRecordSize;
    }
}

LogFollower::~LogFollower()
{
    ClosePair();
}

bool LogFollower::OpenPair(const fs::path& log, const fs::path& index)
{
    ClosePair();
    // Index first, then the log, then make sure the index was not replaced in
    // between: otherwise the two could belong to different pairs.
    for (int attempt = 0; attempt < 3; ++attempt) {
        indexFd_ = ::open(index.c_str(), O_RDONLY | O_CLOEXEC);
        logFd_ = indexFd_ >= 0 ? ::open(log.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        struct stat opened{}, named{};
        // If the logger rotates between the two opens, the index name leads to another inode than
        // the handle, and the attempt is repeated. A log name missing between the two renames
        // fails the first test and is retried too.
        if (logFd_ >= 0 && ::fstat(indexFd_, &opened) == 0 && ::stat(index.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            device_ = opened.st_dev;
            inode_ = opened.st_ino;
            indexPos_ = 0;
            return true;
        }
        ClosePair();
    }
    return false;
}

void LogFollower::ClosePair()
{
    if (logFd_ >= 0)
        ::close(logFd_);
    if (indexFd_ >= 0)
        ::close(indexFd_);
    logFd_ = indexFd_ = -1;
}

// False while no index has the current name, as in the middle of a rotation; the follower then
// stays with the pair it holds.
bool LogFollower::CurrentPairIsAnother() const
{
    struct stat named{};
    return ::stat((folder_ / kIndexFile).c_str(), &named) == 0 && (named.st_dev != device_ || named.st_ino != inode_);
}

void LogFollower::Drain(std::vector<std::string>& entries)
{
    constexpr std::size_t kBatch = 512;
    std::string records;
    for (;;) {
        // The index before the log: an entry is written before its record, so
        // every record seen here has its entry in the log size read after it.
        struct stat indexStat{}, logStat{};
        if (::fstat(indexFd_, &indexStat) != 0 || ::fstat(logFd_, &logStat) != 0)
            return;
        const auto indexSize = static_cast<std::uint64_t>(indexStat.st_size);
        const auto logSize = static_cast<std::uint64_t>(logStat.st_size);
        // Written as a sum, so that an index shorter than the position ends the read instead of
        // wrapping the unsigned subtraction below.
        if (indexSize < indexPos_ + kRecordSize)
            return;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>((indexSize - indexPos_) / kRecordSize, kBatch));
        if (!ReadAt(indexFd_, indexPos_, count * kRecordSize, records))
            return;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t offset = Le32(records.data() + i * kRecordSize);
            const std::uint32_t length = Le32(records.data() + i * kRecordSize + 4);
            // A record that points outside the log is damaged: it is skipped
            // rather than stopping the reader for good.
            std::string entry;
            // The offset is held in 64 bits, so adding the length cannot wrap and let a damaged
            // record pass the check.
            if (offset + length <= logSize && ReadAt(logFd_, offset, length, entry))
                entries.push_back(std::move(entry));
            // Advances for skipped records too, and only after the batch was read, so a failed
            // index read leaves the position for the next call.
            indexPos_ += kRecordSize;
        }
    }
}

std::vector<std::string> LogFollower::ReadNew()
{
    std::vector<std::string> entries;
    if (indexFd_ < 0 && !OpenPair(folder_ / kLogFile, folder_ / kIndexFile))
        return entries;
    Drain(entries);
    // When the logger has begun a new pair, the old one is complete: read what
    // is left of it, then go on with the new pair from its start.
    while (CurrentPairIsAnother()) {
        // This second pass is needed because the logger may have added entries after the first
        // Drain and before it switched pairs.
        Drain(entries);
        // OpenPair has closed the old pair by now, so after a failure the next ReadNew opens the
        // current pair and reads it from its start.
        if (!OpenPair(folder_ / kLogFile, folder_ / kIndexFile))
            break;
        Drain(entries);
    }
    return entries;
}

} // namespace postkeep
