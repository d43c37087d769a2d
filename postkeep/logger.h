// The collector's log: "log.txt" with one line per event and "Index.dat"
// beside it with one 8-byte record per line (32-bit little-endian offset and
// 32-bit length of the line, CR LF included), in the folder "Logs" of the
// client's data folder. The collector thread and every POP3 session write it
// through one TLogger; the log window follows it with a LogFollower.
//
// A line: "[" date "] " level tag "[" thread id "] " source tag text, with the
// date in the English internet form whatever the locale
// ("Wed, 16 Dec 2026 07:16:02 +0100").
//
// The two files are kept below a size limit: when "log.txt" would pass it, the
// pair becomes "log.1.txt" and "Index.1.dat" (replacing the previous ones) and
// a new pair begins, so the 32-bit offsets stay right.
#pragma once

#include <sys/types.h>

#include <concepts>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ini {
class IniFile;
}

namespace postkeep {

// Levels and sources by their numbers in the log; other numbers get no tag.
enum class LogLevel : int { None = 0, Warning = 1, Error = 2, Info = 4 };
enum class LogSource : int { SMTP = 1, POP3 = 2, MPOP = 4 };

// One argument of a log format: a text fills a "%s", a number a "%d".
class LogArg {
public:
    LogArg(std::string_view text) : text_(text) {}
    LogArg(const char* text) : text_(text) {}
    LogArg(const std::string& text) : text_(text) {}
    template <std::integral Number>
        requires(!std::same_as<Number, bool> && !std::same_as<Number, char>)
    LogArg(Number number) : text_(std::to_string(number)), number_(true) {}

    bool IsNumber() const { return number_; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    bool number_ = false;
};

// One line of a format with the arguments applied in order: each text replaces
// the first "%s" (any case) of the line's own text, each number the first "%d";
// an argument without its placeholder is left out. Text put in by an argument
// is never searched again, and its control characters are written as "\xNN",
// so an argument can neither forge a line nor take another's place.
std::string ApplyLogArgs(std::string_view line, std::span<const LogArg> args);

// The entry text without its CR LF.
std::string FormatLogLine(LogLevel level, LogSource source, std::string_view text, pid_t threadId,
                          std::time_t time);
// The date part: "Wed, 16 Dec 2026 07:16:02 +0100" in local time.
std::string FormatLogDate(std::time_t time);

// Where a reader of the log starts: offsets in the pair of files whose
// "Index.dat" has this identity.
struct LogPosition {
    std::uint64_t Log = 0;
    std::uint64_t Index = 0;
    dev_t Device = 0;
    ino_t Inode = 0;
};

class TLogger {
public:
    static constexpr std::uint64_t kDefaultSizeLimit = 64ull << 20;

    // Creates the folder and opens (or creates) both files at their ends.
    explicit TLogger(std::filesystem::path folder, std::uint64_t sizeLimit = kDefaultSizeLimit);
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    // False when the files could not be opened; the logger then writes nothing.
    bool IsOpen() const;
    std::string OpenError() const;
    const std::filesystem::path& Folder() const { return folder_; }

    // The ends of the files when the logger opened them: where the first log
    // window of a run starts.
    LogPosition StartPosition() const { return start_; }

    // Each line of the format becomes one entry, with the arguments applied as
    // ApplyLogArgs says. The entries of one call are written together.
    template <typename... Args>
    void LogFmt(LogLevel level, LogSource source, std::string_view format, const Args&... args)
    {
        const LogArg list[] = {LogArg(args)..., LogArg("")};
        LogLines(level, source, format, std::span<const LogArg>(list, sizeof...(Args)));
    }
    // The text as a format with one empty text argument: the first "%s" of
    // each line disappears.
    void LogText(LogLevel level, LogSource source, std::string_view text);

    void LogLines(LogLevel level, LogSource source, std::string_view format, std::span<const LogArg> args);

private:
    bool Open(std::string& error);
    void Close();
    void Rotate();
    void Write(const std::string& entry);

    const std::filesystem::path folder_;
    const std::uint64_t sizeLimit_;
    mutable std::mutex mutex_;
    int logFd_ = -1;
    int indexFd_ = -1;
    std::uint64_t logSize_ = 0;
    std::uint64_t indexSize_ = 0;
    LogPosition start_;
    std::string openError_;
};

// [Log] "MaxSizeKB" of "quillmere.ini": the size limit of "log.txt" (default
// 64 MiB, held between 64 KiB and just under 4 GiB).
std::uint64_t ReadLogSizeLimit(const ini::IniFile& settings);

// Reads the entries of the log as they are completed: whole index records only,
// each with its entry from "log.txt". Follows the files into a new pair when
// the logger begins one (a reader that waits while two new pairs begin misses
// the one between). Not shared between threads; needs no lock with the writer.
class LogFollower {
public:
    // From a position (the logger's StartPosition): the entries written since.
    LogFollower(std::filesystem::path folder, const LogPosition& start);
    // From the current ends of the files: only entries written from now on.
    explicit LogFollower(std::filesystem::path folder);
    ~LogFollower();
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // The entries completed since the last call, in order, each with its CR LF.
    std::vector<std::string> ReadNew();

private:
    bool OpenPair(const std::filesystem::path& log, const std::filesystem::path& index);
    void ClosePair();
    void Drain(std::vector<std::string>& entries);
    bool CurrentPairIsAnother() const;

    const std::filesystem::path folder_;
    int logFd_ = -1;
    int indexFd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::uint64_t indexPos_ = 0;
};

} // namespace postkeep
