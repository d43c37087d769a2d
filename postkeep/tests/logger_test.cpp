/*
 * Checks how log lines are formatted, written, indexed, followed and rotated. An entry goes into
 * log.txt as one line ending in CR LF, and Index.dat gets an 8-byte record with its offset and
 * length. TLogger writes this pair, and LogFollower returns new entries from a given start
 * position or, without one, from the end of the existing files. The helpers parse the pair on
 * their own, so the tests can hold a follower's result against what is on disk. They read the two
 * files one after the other and therefore need the writers to be finished.
 */
#include "postkeep/logger.h"

#include "platform/ini/ini.h"
#include "postkeep/tests/test_support.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace postkeep;
using postkeep::testing::ReadFile;
using postkeep::testing::TempDir;
using postkeep::testing::WriteFile;

namespace {

constexpr std::time_t kDecember16 = 1797405362; // Wed, 16 Dec 2026 07:16:02 UTC

// Sets the time zone of the whole process for one scope and leaves TZ unset afterwards. tzset is
// needed on both sides for the C library to take up the change. No other thread may read the
// environment meanwhile.
class Zone {
public:
    explicit Zone(const char* tz)
    {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~Zone()
    {
        ::unsetenv("TZ");
        ::tzset();
    }
};

// Both numbers count bytes, and the length includes the closing CR LF. Offsets of 32 bits are why
// the size limit has to stay below 4 GiB.
struct Record {
    std::uint32_t offset;
    std::uint32_t length;
};

std::vector<Record> Records(const fs::path& index)
{
    const std::string bytes = ReadFile(index);
    std::vector<Record> records;
    // Builds the number byte by byte, lowest first, so the result does not depend on the machine:
    // 2C 01 00 00 gives 300. The cast to unsigned char keeps bytes from 0x80 up from being
    // sign-extended.
    const auto le32 = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return v;
    };
    // Comparing at + 8 with the size leaves out an incomplete last record, so 11 bytes give one
    // record, and a file shorter than 8 bytes gives none.
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8)
        records.push_back({le32(at), le32(at + 4)});
    return records;
}

// The entries of a pair of files as its index locates them; every record must
// start where the one before ended and the records must cover the whole log.
std::vector<std::string> EntriesByIndex(const fs::path& log, const fs::path& index)
{
    const std::string text = ReadFile(log);
    std::vector<std::string> entries;
    // Held in 64 bits so that adding a 32-bit offset and length cannot wrap around.
    std::uint64_t expected = 0;
    for (const auto& record : Records(index)) {
        EXPECT_EQ(record.offset, expected);
        EXPECT_LE(std::uint64_t{record.offset} + record.length, text.size());
        entries.push_back(text.substr(record.offset, record.length));
        EXPECT_TRUE(entries.back().ends_with("\r\n"));
        expected = std::uint64_t{record.offset} + record.length;
    }
    // Catches log bytes after the last record, which the loop cannot see. An empty pair passes
    // with 0 on both sides.
    EXPECT_EQ(expected, text.size()) << "the index covers the whole log";
    EXPECT_EQ(ReadFile(index).size() % 8, 0u);
    return entries;
}

// The text part of an entry (after the source tag), without its CR LF.
std::string TextOf(const std::string& entry)
{
    // "[" date "] " level tag (9) "[" thread "] " source tag (9) text CR LF
    const std::size_t date = entry.find("] ");
    // The search for the thread's bracket starts after the nine-character level tag, because a tag
    // such as "[Error]  " contains "] " itself. If the date is not found, npos is passed on and
    // the next check stops before any arithmetic on it.
    const std::size_t thread = date == std::string::npos ? date : entry.find("] ", date + 2 + 9);
    if (!entry.starts_with("[") || thread == std::string::npos || entry[date + 2 + 9] != '[' ||
        entry.size() < thread + 2 + 9 + 2 || !entry.ends_with("\r\n"))
        return "malformed: " + entry;
    // The size check above guarantees at least thread + 13 characters, so this length cannot go
    // below zero. An empty text gives an empty string.
    return entry.substr(thread + 2 + 9, entry.size() - (thread + 2 + 9) - 2);
}

std::vector<std::string> Texts(const std::vector<std::string>& entries)
{
    std::vector<std::string> texts;
    for (const auto& entry : entries)
        texts.push_back(TextOf(entry));
    return texts;
}

// ---------------------------------------------------------------- formatting

TEST(FormatLogLine, WritesTheEnglishDateTagsAndThreadId)
{
    struct Case {
        const char* zone;
        std::time_t time;
        LogLevel level;
        LogSource source;
        const char* line;
    };
    // In these POSIX zone strings the sign is reversed: "CET-1" lies east of Greenwich and prints
    // +0100, "EST5" prints -0500. Tags are padded to nine characters, so "[Warning]" touches the
    // next bracket. A level or source without a name leaves its tag out.
    const Case cases[] = {
        {"CET-1", kDecember16, LogLevel::Info, LogSource::POP3,
         "[Wed, 16 Dec 2026 08:16:02 +0100] [Info]   [4321] [POP3]   text"},
        {"UTC0", kDecember16 - 10 * 86400, LogLevel::Error, LogSource::MPOP,
         "[Sun, 6 Dec 2026 07:16:02 +0000] [Error]  [4321] [MPOP]   text"},
        {"EST5", kDecember16, LogLevel::Warning, LogSource::SMTP,
         "[Wed, 16 Dec 2026 02:16:02 -0500] [Warning][4321] [SMTP]   text"},
        {"IST-5:30", kDecember16, LogLevel::None, LogSource::POP3,
         "[Wed, 16 Dec 2026 12:46:02 +0530] [None]   [4321] [POP3]   text"},
        {"UTC0", kDecember16, static_cast<LogLevel>(3), static_cast<LogSource>(8),
         "[Wed, 16 Dec 2026 07:16:02 +0000] [4321] text"},
    };
    for (const auto& c : cases) {
        // Made anew in each pass and destroyed at its end, so no case sees the zone of the one
        // before.
        Zone zone(c.zone);
        EXPECT_EQ(FormatLogLine(c.level, c.source, "text", 4321, c.time), c.line) << c.zone;
    }
}

TEST(ApplyLogArgs, FillsPlaceholdersInOrderAndKeepsArgumentsInert)
{
    struct Case {
        const char* name;
        std::string line;
        std::vector<LogArg> args;
        std::string result;
    };
    // A number looks for the first %d left and a text for the first %s, so {7, "joe"} fills "%s
    // has %d" as "joe has 7". Inserted text is not searched again, and control characters become
    // \x0D and the like, which keeps an argument from starting a new log line.
    const Case cases[] = {
        {"texts and a number", "connecting to pop3://%s@%s:%d...", {"joe", "mail.example", 110},
         "connecting to pop3://joe@mail.example:110..."},
        {"upper-case placeholder", "Accepted %S:%D", {"10.0.0.1", 4000}, "Accepted 10.0.0.1:4000"},
        {"a number takes the first %d, a text the first %s", "%s has %d", {7, "joe"}, "joe has 7"},
        {"an argument without its placeholder is left out", "no placeholder %d", {"x", 5}, "no placeholder 5"},
        {"an argument's own %s is not filled", "RECV:%s %s", {"a%sb", "c"}, "RECV:a%sb c"},
        {"an argument cannot make a new entry", "RECV:%s", {"line\r\n[forged]\x7f"},
         "RECV:line\\x0D\\x0A[forged]\\x7F"},
        {"one empty text removes the first %s", "a %s b %s", {""}, "a  b %s"},
        {"64-bit sizes", "%d bytes", {std::uint64_t{5000000000}}, "5000000000 bytes"},
        {"a lone percent sign", "100%", {"x"}, "100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyLogArgs(c.line, c.args), c.result) << c.name;
}

// ---------------------------------------------------------------- writing

TEST(Logger, EachLineOfAFormatTakesTheArgumentsFromTheFirst)
{
    TempDir dir;
    TLogger logger(dir / "Logs");
    ASSERT_TRUE(logger.IsOpen()) << logger.OpenError();
    LogFollower follower(dir / "Logs", logger.StartPosition());
    // The format is split at its line breaks and each line starts again with the first argument,
    // so the second line gets "joe" and 3 once more.
    logger.LogFmt(LogLevel::Info, LogSource::MPOP, "message %d to <%s>\r\nagain %s and %d", 3, "joe");
    // LogText acts like a format with one empty text: the first %s of each line disappears and a
    // second one stays as it is.
    logger.LogText(LogLevel::Error, LogSource::POP3, "first %s gone, second %s kept\nnext %s line");
    // An empty text writes no entry at all, which is why only four are expected.
    logger.LogFmt(LogLevel::Info, LogSource::MPOP, "");

    const std::vector<std::string> expected = {"message 3 to <joe>", "again joe and 3",
                                               "first  gone, second %s kept", "next  line"};
    EXPECT_EQ(Texts(follower.ReadNew()), expected);
    const auto entries = EntriesByIndex(dir / "Logs" / "log.txt", dir / "Logs" / "Index.dat");
    EXPECT_EQ(Texts(entries), expected);
    EXPECT_THAT(entries[0], ::testing::StartsWith("["));
    EXPECT_THAT(entries[0], ::testing::HasSubstr("] [Info]   [" + std::to_string(::gettid()) + "] [MPOP]   message"));
    EXPECT_THAT(entries[2], ::testing::HasSubstr("[Error]  "));
    // A follower moves past what it has returned, so reading again without new entries gives
    // nothing.
    EXPECT_TRUE(follower.ReadNew().empty());
}

TEST(Logger, ReadersStartAtTheLoggersStartOrAtTheEnds)
{
    TempDir dir;
    const fs::path logs = dir / "Logs";
    {
        TLogger earlier(logs);
        earlier.LogText(LogLevel::Info, LogSource::MPOP, "from an earlier run");
    }
    // A crash cut the last index record: the next logger keeps whole records only.
    WriteFile(logs / "Index.dat", ReadFile(logs / "Index.dat") + "\x01\x02\x03");
    TLogger logger(logs);
    // One earlier entry makes 8 index bytes, and the three stray bytes make 11. The start is back
    // at 8, so the next record begins on a record boundary.
    EXPECT_EQ(logger.StartPosition().Index, 8u);
    LogFollower first(logs, logger.StartPosition());
    logger.LogText(LogLevel::Info, LogSource::MPOP, "one");
    // Opened without a position after "one" was written, so it starts at the end and sees only
    // "two".
    LogFollower later(logs);
    logger.LogText(LogLevel::Info, LogSource::MPOP, "two");
    EXPECT_EQ(Texts(first.ReadNew()), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Texts(later.ReadNew()), (std::vector<std::string>{"two"}));
    EXPECT_EQ(Texts(EntriesByIndex(logs / "log.txt", logs / "Index.dat")),
              (std::vector<std::string>{"from an earlier run", "one", "two"}));
}

TEST(Logger, AFollowerWaitsForLogsThatDoNotExistYet)
{
    TempDir dir;
    // With no files yet, the end it starts from is the very beginning, so the first entry written
    // later is not skipped.
    LogFollower follower(dir / "Logs");
    EXPECT_TRUE(follower.ReadNew().empty());
    TLogger logger(dir / "Logs");
    logger.LogText(LogLevel::Info, LogSource::POP3, "hello");
    EXPECT_EQ(Texts(follower.ReadNew()), std::vector<std::string>{"hello"});
}

TEST(Logger, AFolderThatCannotBeMadeLeavesTheLoggerClosed)
{
    TempDir dir;
    // A plain file where a folder is needed makes creating "Logs" beneath it fail.
    WriteFile(dir / "file", "x");
    TLogger logger(dir / "file" / "Logs");
    EXPECT_FALSE(logger.IsOpen());
    EXPECT_THAT(logger.OpenError(), ::testing::HasSubstr("file"));
    logger.LogText(LogLevel::Info, LogSource::POP3, "goes nowhere"); // and does no harm
}

TEST(Logger, SixteenThreadsWriteWholeEntriesEachLocatedByItsRecord)
{
    TempDir dir;
    const fs::path logs = dir / "Logs";
    TLogger logger(logs);
    constexpr int kThreads = 16, kCalls = 5000; // two entries per call: 10,000 per thread
    std::atomic<bool> done = false;
    std::vector<std::string> followed;
    std::thread reader([&] {
        // Starting from the logger's own position makes the outcome independent of when this
        // thread gets to run.
        LogFollower follower(logs, logger.StartPosition());
        while (!done) {
            for (auto& entry : follower.ReadNew())
                followed.push_back(std::move(entry));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more read after the flag is seen collects what was written after the last pass of
        // the loop.
        for (auto& entry : follower.ReadNew())
            followed.push_back(std::move(entry));
    });
    std::vector<std::thread> writers;
    // The lambda copies t, because the loop variable changes while the threads run.
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&logger, t] {
            for (int n = 0; n < kCalls; ++n)
                logger.LogFmt(LogLevel::Info, LogSource::POP3, "thread %d call %d first\nthread %d call %d second", t,
                              n);
        });
    for (auto& writer : writers)
        writer.join();
    // Set only once all writers have been joined, so the reader's last read finds every entry.
    done = true;
    reader.join();

    const auto entries = EntriesByIndex(logs / "log.txt", logs / "Index.dat");
    // 16 × 5000 × 2 = 160,000 entries. An even count also makes entries[i + 1] below valid.
    ASSERT_EQ(entries.size(), std::size_t{kThreads} * kCalls * 2);
    EXPECT_EQ(followed, entries);
    std::map<int, int> nextCall;
    for (std::size_t i = 0; i < entries.size(); i += 2) {
        int t1 = -1, n1 = -1, t2 = -1, n2 = -1;
        // Eight bytes hold the seven characters that %7s allows and the terminating zero.
        char part1[8] = {}, part2[8] = {};
        const std::string a = TextOf(entries[i]), b = TextOf(entries[i + 1]);
        ASSERT_EQ(std::sscanf(a.c_str(), "thread %d call %d %7s", &t1, &n1, part1), 3) << a;
        ASSERT_EQ(std::sscanf(b.c_str(), "thread %d call %d %7s", &t2, &n2, part2), 3) << b;
        // A call's two entries follow each other; each thread's calls come in order.
        EXPECT_STREQ(part1, "first");
        EXPECT_STREQ(part2, "second");
        EXPECT_EQ(t1, t2);
        EXPECT_EQ(n1, n2);
        // A missing key starts at 0, so each thread's calls must appear as 0, 1, 2 and so on
        // without a gap.
        EXPECT_EQ(n1, nextCall[t1]++);
    }
    EXPECT_EQ(nextCall.size(), std::size_t{kThreads});
}

TEST(Logger, RotatesAtItsLimitAndKeepsBothGenerationsReadable)
{
    TempDir dir;
    const fs::path logs = dir / "Logs";
    constexpr std::uint64_t kLimit = 4096;
    TLogger logger(logs, kLimit);
    LogFollower fromStart(logs, logger.StartPosition());
    std::vector<std::string> followed;
    std::vector<std::string> written;
    for (int n = 0; n < 400; ++n) {
        written.push_back("entry number " + std::to_string(n) + " " + std::string(n % 50, '-'));
        // Passed as an argument to "%s" and not as the format itself, so its text is not searched
        // for placeholders.
        logger.LogFmt(LogLevel::Info, LogSource::MPOP, "%s", written.back());
        // Only one older pair is kept, so a reader must not fall two rotations behind. Ten entries
        // of at most about 130 bytes stay well within the 4096 of one file.
        if (n % 10 == 0)
            for (auto& entry : fromStart.ReadNew())
                followed.push_back(TextOf(entry));
    }
    for (auto& entry : fromStart.ReadNew())
        followed.push_back(TextOf(entry));
    EXPECT_EQ(followed, written) << "a follower reading now and then crosses every new pair";

    // The limit holds for both generations, so a new pair is begun before an entry would take the
    // log past it.
    EXPECT_LE(fs::file_size(logs / "log.txt"), kLimit);
    EXPECT_LE(fs::file_size(logs / "log.1.txt"), kLimit);
    const auto old = Texts(EntriesByIndex(logs / "log.1.txt", logs / "Index.1.dat"));
    const auto current = Texts(EntriesByIndex(logs / "log.txt", logs / "Index.dat"));
    ASSERT_FALSE(old.empty());
    ASSERT_FALSE(current.empty());
    // The two generations are the newest entries, in order and without a gap.
    std::vector<std::string> both = old;
    both.insert(both.end(), current.begin(), current.end());
    EXPECT_EQ(both, std::vector<std::string>(written.end() - static_cast<std::ptrdiff_t>(both.size()), written.end()));

    // A window opened after the pair it should start in was moved aside reads
    // that pair from the start position on, then goes on into the current one.
    TLogger again(logs, kLimit);
    const LogPosition start = again.StartPosition();
    std::vector<std::string> late;
    const auto rotated = [&] {
        struct stat st{};
        // A rename keeps the inode, so this is true once the index file in which the logger
        // started has become Index.1.dat.
        return ::stat((logs / "Index.1.dat").c_str(), &st) == 0 && st.st_ino == start.Inode;
    };
    // Writes until the starting pair has been moved aside, then at most four entries more. That is
    // far too little to fill the new pair, so the starting one is still there to be read.
    for (int n = 0; !rotated() || n % 5 != 0; ++n) {
        late.push_back("late " + std::to_string(n));
        again.LogFmt(LogLevel::Info, LogSource::MPOP, "%s", late.back());
    }
    LogFollower window(logs, start);
    EXPECT_EQ(Texts(window.ReadNew()), late);
}

TEST(Logger, TheSizeLimitIsASetting)
{
    TempDir dir;
    ini::IniFile settings(dir / "quillmere.ini");
    // Without the setting the limit is 64 MiB.
    EXPECT_EQ(ReadLogSizeLimit(settings), 64u << 20);
    settings.WriteInteger("Log", "MaxSizeKB", 1024);
    EXPECT_EQ(ReadLogSizeLimit(settings), 1u << 20);
    settings.WriteInteger("Log", "MaxSizeKB", 1);
    // A limit of 1 KB is raised to the minimum of 64 KB.
    EXPECT_EQ(ReadLogSizeLimit(settings), 64u << 10);
    settings.WriteInteger("Log", "MaxSizeKB", 2147483647);
    // This many kilobytes would be about 2 TiB. The limit is held below 4 GiB, the reach of the
    // 32-bit offsets in the index.
    EXPECT_LT(ReadLogSizeLimit(settings), 1ull << 32);
}

} // namespace
