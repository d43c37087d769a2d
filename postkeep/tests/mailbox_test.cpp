/*
 * Checks TMailBox against real temporary folders: storing, listing, reading for RETR and TOP,
 * marking, purging, writing to a stream and locking. A typical test stores texts, takes a listing
 * with Rescan and hands that listing back to read, mark or purge, because message numbers and
 * delete marks belong to the listing and not to the box. The lock tests build a MailboxRegistry
 * with a chosen timeout and give it to the boxes that should share locks. Later tests race
 * threads, kill a storing process and feed awkward texts to the fuzz entry. The time zone, file
 * size limit and signal handler belong to the whole process, so a test that changes one puts it
 * back for the tests after it.
 */
#include "postkeep/mailbox.h"

#include "platform/ini/ini.h"
#include "postkeep/tests/test_support.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace postkeep;
using postkeep::testing::ReadFile;
using postkeep::testing::TempDir;
using postkeep::testing::WriteFile;

namespace {

// Message times are local: the tests fix the zone.
class UtcZone : public ::testing::Environment {
public:
    // setenv alone need not reach the C library's time conversion; tzset makes it read TZ again.
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};
// Registers during static initialization, so SetUp runs before the first test. GoogleTest owns the
// object and deletes it; the variable exists only to allow the call at namespace scope.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcZone);

// Keeps the listing's own order, so comparing the result also checks how the listing sorts.
std::vector<std::string> Names(const MailboxListing& listing)
{
    std::vector<std::string> names;
    for (const auto& item : listing.Items)
        names.push_back(item.FileName);
    return names;
}

// Reads the folder directly, so it also shows what a listing hides, such as counter.qm or a
// leftover temporary file.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order; sorting makes the exact comparisons
    // possible.
    std::sort(names.begin(), names.end());
    return names;
}

// ASSERT_EQ needs a function returning void, and a failure leaves only this helper: the calling
// test runs on.
void SetTime(const fs::path& file, std::time_t time)
{
    // The first entry is the access time, the second the modification time, both in whole seconds.
    const timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Returns the count as text, so a test sees exactly what was written; "absent" is the default
// handed to ReadString.
std::string Counter(const fs::path& folder)
{
    return ini::IniFile(folder / "counter.qm").ReadString("Highest", "Count", "absent");
}

// ---------------------------------------------------------------- storing and listing

struct StoreCase {
    const char* name;
    std::vector<std::string> present; // message files before the store
    const char* counterBefore;        // counter.qm's value, or null for no file
    std::string stored;               // the new file's name
    std::string counter;              // counter.qm's value afterwards
    std::vector<std::string> listing; // the folder's listing afterwards
};

TEST(MailBox, StoresUnderTheFirstFreeNumberAndListsInStoringOrder)
{
    // The new number is one above the higher of the counter and the highest numbered file: counter
    // 5 with file 6 gives 7, counter 41 with no files gives 42. A counter that is no number, or
    // that cannot be raised within 64 bits, does not count, so "many" with file 1 gives 2.
    // Numbered files are listed by number, since by plain text qm10000000000 would come before
    // qm9999999999; other names follow, and .MSG counts as .msg.
    const StoreCase cases[] = {
        {"empty folder, no counter", {}, nullptr, "qm0000000001.msg", "1", {"qm0000000001.msg"}},
        {"stale counter", {"qm0000000006.msg"}, "5", "qm0000000007.msg", "7", {"qm0000000006.msg", "qm0000000007.msg"}},
        {"counter ahead of the files", {}, "41", "qm0000000042.msg", "42", {"qm0000000042.msg"}},
        {"unreadable counter", {"qm0000000001.msg"}, "many", "qm0000000002.msg", "2",
         {"qm0000000001.msg", "qm0000000002.msg"}},
        {"counter at the end of 64 bits", {}, "9223372036854775807", "qm0000000001.msg", "1", {"qm0000000001.msg"}},
        {"eleven digits sort after ten",
         {"qm9999999999.msg", "notes.MSG", ".hidden.msg"},
         "9999999999",
         "qm10000000000.msg",
         "10000000000",
         {"qm9999999999.msg", "qm10000000000.msg", ".hidden.msg", "notes.MSG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so neither files nor a counter carry over.
        TempDir dir;
        for (const auto& name : c.present)
            WriteFile(dir / name, "Subject: old\r\n\r\n");
        // Null leaves the folder without a counter file, which is a different case from a file
        // with an unusable value.
        if (c.counterBefore)
            WriteFile(dir / "counter.qm", std::string("[Highest]\r\nCount=") + c.counterBefore + "\r\n");
        fs::create_directory(dir / "folder.msg"); // not a message
        TMailBox box(dir.path().string(), false);

        std::string error;
        const auto stored = box.StoreMessage("Subject: new\r\n\r\nBody\r\n", false, &error);
        // Must stop the case here on failure, as the next line dereferences the optional.
        ASSERT_TRUE(stored) << error;
        EXPECT_EQ(*stored, c.stored);
        EXPECT_EQ(ReadFile(dir / c.stored), "Subject: new\r\n\r\nBody\r\n");
        EXPECT_EQ(Counter(dir.path()), c.counter);
        const MailboxListing listing = box.Rescan();
        EXPECT_EQ(Names(listing), c.listing);
        EXPECT_EQ(listing.Count(), c.listing.size());
    }
}

TEST(MailBox, KeepsRejectedMessagesInItsDeletedFolderWithItsOwnCounter)
{
    TempDir dir;
    TMailBox box(dir.path().string(), true);
    ASSERT_TRUE(box.StoreMessage("Subject: a\r\n\r\n", false));
    // The inbox has already used number 1, yet the rejected message gets 1 as well: the two
    // folders count apart.
    ASSERT_EQ(box.StoreMessage("Subject: spam\r\n\r\n", true), "qm0000000001.msg");
    EXPECT_EQ(box.DeletedFolder(), dir / "Deleted");
    EXPECT_EQ(ReadFile(dir / "Deleted" / "qm0000000001.msg"), "Subject: spam\r\n\r\n");
    EXPECT_EQ(Counter(dir / "Deleted"), "1");
    // Only the accepted message is listed; Rescan does not go down into Deleted.
    EXPECT_EQ(Names(box.Rescan()), std::vector<std::string>{"qm0000000001.msg"});
}

TEST(MailBox, AStoreIntoAMissingFolderFailsAndLeavesNothing)
{
    TempDir dir;
    TMailBox box((dir / "gone").string(), false);
    std::string error;
    EXPECT_FALSE(box.StoreMessage("x", false, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("gone"));
    EXPECT_FALSE(box.StoreMessage("x", true));
    // Neither store may create the missing folder, so its parent stays empty.
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
    EXPECT_EQ(box.Rescan(&error).Count(), 0u);
    EXPECT_THAT(error, ::testing::HasSubstr("gone"));
}

TEST(MailBox, AWriteThatFailsRemovesItsTemporaryFileAndReportsTheError)
{
    TempDir dir;
    TMailBox box(dir.path().string(), false);
    ASSERT_TRUE(box.StoreMessage("Subject: fits\r\n\r\n", false));
    // The file size limit makes the write fail halfway, as a full disk would.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit drops, so the old value can be restored without privileges. 4096 bytes
    // still leave room for a small file but not for the 100000 byte message. With SIGXFSZ ignored,
    // write returns an error instead of the signal ending the process.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    // The limit and the handler are put back before the checks, so that nothing the checks write
    // is cut short.
    const auto stored = box.StoreMessage(std::string(100000, 'x'), false, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(stored);
    EXPECT_THAT(error, ::testing::HasSubstr("cannot write"));
    // The temporary file is gone, and the counter stays at 1: a failed store uses up no number.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"counter.qm", "qm0000000001.msg"}));
    EXPECT_EQ(Counter(dir.path()), "1");
}

TEST(MailBox, FolderAlwaysEndsInASlash)
{
    TMailBox box;
    // An unset folder stays empty; a slash added here would turn it into the root folder.
    EXPECT_EQ(box.Folder(), "");
    box.SetFolder("/var/mail/joe");
    EXPECT_EQ(box.Folder(), "/var/mail/joe/");
    box.SetFolder("/var/mail/ann/");
    EXPECT_EQ(box.Folder(), "/var/mail/ann/");
}

// ---------------------------------------------------------------- reading

struct TextCase {
    const char* name;
    std::string message; // as handed to StoreMessage
    int topLines;
    std::string retr; // ReadMessage
    std::string top;  // ReadTop with topLines
};

TEST(MailBox, ReadsMessagesForRetrAndTop)
{
    const std::string header = "From: a@b.example\r\nSubject: hi\r\n";
    // A lone CR or LF becomes CR LF, and a dot that thereby comes to start a line is doubled:
    // "abc\r.\r\n" turns into "abc\r\n..\r\n". Without that, the dot line would end the answer
    // early. "..dot" already follows a CR LF and stays as it is. TOP counts lines after the first
    // empty line, so 1 for the body "x", "..y" gives only "x"; a negative count works as 0, and a
    // text without an empty line is header throughout.
    const TextCase cases[] = {
        {"TOP 0", header + "\r\none\r\ntwo\r\n", 0, header + "\r\none\r\ntwo\r\n.\r\n", header + "\r\n.\r\n"},
        {"TOP 3 of a one-line body", header + "\r\nonly\r\n", 3, header + "\r\nonly\r\n.\r\n",
         header + "\r\nonly\r\n.\r\n"},
        {"TOP 1 of two lines", header + "\r\none\r\ntwo\r\n", 1, header + "\r\none\r\ntwo\r\n.\r\n",
         header + "\r\none\r\n.\r\n"},
        {"negative TOP", header + "\r\none\r\n", -2, header + "\r\none\r\n.\r\n", header + "\r\n.\r\n"},
        {"no empty line: all header", "A: 1\r\nB: 2\r\n", 5, "A: 1\r\nB: 2\r\n.\r\n", "A: 1\r\nB: 2\r\n.\r\n"},
        {"stuffed lines stay as sent", header + "\r\n..dot\r\n", 9, header + "\r\n..dot\r\n.\r\n",
         header + "\r\n..dot\r\n.\r\n"},
        {"bare CR before a dot", header + "\r\nabc\r.\r\nend\r\n", 9, header + "\r\nabc\r\n..\r\nend\r\n.\r\n",
         header + "\r\nabc\r\n..\r\nend\r\n.\r\n"},
        {"bare LF before a dot line", header + "\r\nx\n.y\r\n", 1, header + "\r\nx\r\n..y\r\n.\r\n",
         header + "\r\nx\r\n.\r\n"},
        {"LF line ends and no final break", "A: 1\n\nbody", 0, "A: 1\r\n\r\nbody\r\n.\r\n", "A: 1\r\n\r\n.\r\n"},
        {"empty message", "", 0, ".\r\n", ".\r\n"},
        {"a line of one dot", header + "\r\n.\r\nafter\r\n.", 9, header + "\r\n..\r\nafter\r\n..\r\n.\r\n",
         header + "\r\n..\r\nafter\r\n..\r\n.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TMailBox box(dir.path().string(), false);
        ASSERT_TRUE(box.StoreMessage(c.message, false));
        const MailboxListing listing = box.Rescan();
        ASSERT_EQ(listing.Count(), 1u);
        EXPECT_EQ(box.ReadMessage(listing, 1), c.retr);
        EXPECT_EQ(box.ReadTop(listing, 1, c.topLines), c.top);
        // The stored file is the RETR text without its end line, so RETR sends it as it is.
        EXPECT_EQ(ReadFile(dir / listing.Items[0].FileName) + ".\r\n", c.retr);
        // The size leaves out the three bytes of the end line ".\r\n", so the empty message has
        // size 0.
        EXPECT_EQ(listing.Items[0].Size, c.retr.size() - 3);
        EXPECT_EQ(listing.TotalSize, c.retr.size() - 3);
    }
}

TEST(MailBox, AnswersStreamInBlocksAndStopWhenTheSinkRefuses)
{
    TempDir dir;
    TMailBox box(dir.path().string(), false);
    std::string message = "Subject: big\r\n\r\n";
    for (int i = 0; message.size() < 1000000; ++i)
        message += (i % 50 == 0 ? "." : "") + std::to_string(i) + std::string(70, 'y') + "\r\n";
    ASSERT_TRUE(box.StoreMessage(message, false));
    const MailboxListing listing = box.Rescan();

    std::vector<std::size_t> blocks;
    std::string streamed;
    // nullopt asks for the whole message, a number for the header and that many body lines. The
    // sink's return value says whether to go on.
    ASSERT_TRUE(box.StreamAnswer(listing, 1, std::nullopt, [&](std::string_view block) {
        blocks.push_back(block.size());
        streamed.append(block);
        return true;
    }));
    // Many blocks show that the answer is not gathered whole, and the limit of 128 KiB bounds a
    // single one.
    EXPECT_GT(blocks.size(), 10u);
    EXPECT_LE(*std::max_element(blocks.begin(), blocks.end()), 128u * 1024);
    // RetrText builds the same answer in one piece, so block borders must neither lose nor double
    // a byte or a dot.
    EXPECT_EQ(streamed, RetrText(message));

    // A short answer comes whole, its end line with it.
    blocks.clear();
    streamed.clear();
    ASSERT_TRUE(box.StreamAnswer(listing, 1, 1, [&](std::string_view block) {
        blocks.push_back(block.size());
        streamed.append(block);
        return true;
    }));
    EXPECT_EQ(blocks.size(), 1u);
    EXPECT_EQ(streamed, TopText(message, 1));

    int calls = 0;
    std::string error;
    // The sink accepts calls 1 and 2 and refuses the third; a count of exactly 3 proves that
    // nothing is offered after a refusal.
    EXPECT_FALSE(box.StreamAnswer(listing, 1, std::nullopt, [&](std::string_view) { return ++calls < 3; }, &error));
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(error.empty());
}

TEST(MailBox, NumbersOutsideTheListingReadNothing)
{
    TempDir dir;
    TMailBox box(dir.path().string(), false);
    ASSERT_TRUE(box.StoreMessage("A: 1\r\n\r\n", false));
    MailboxListing listing = box.Rescan();
    // Numbers start at 1, so these are the neighbours of the one valid number. Zero matters most:
    // number - 1 would wrap round to the largest size_t.
    for (const std::size_t number : {std::size_t{0}, std::size_t{2}}) {
        EXPECT_FALSE(box.ReadMessage(listing, number));
        EXPECT_FALSE(box.ReadTop(listing, number, 0));
        EXPECT_FALSE(box.UniqueId(listing, number));
        EXPECT_FALSE(listing.MarkDeleted(number));
    }
    // A file removed behind the listing's back reads as nothing, not as an empty message.
    fs::remove(dir / listing.Items[0].FileName);
    EXPECT_FALSE(box.ReadMessage(listing, 1));
}

TEST(MailBox, UniqueIdsCarryNameSizeAndPackedTime)
{
    TempDir dir;
    TMailBox box(dir.path().string(), false);
    ASSERT_TRUE(box.StoreMessage(std::string(2046, 'x'), false)); // 2048 bytes with its CR LF
    WriteFile(dir / "qm12345678901.msg", "A: 1\r\n");
    SetTime(dir / "qm0000000001.msg", 1797405362);  // Wed, 16 Dec 2026 07:16:02 UTC
    SetTime(dir / "qm12345678901.msg", 2524608000); // 1 Jan 2050: the sign bit is set
    const MailboxListing listing = box.Rescan();
    ASSERT_EQ(listing.Count(), 2u);
    // The id joins name, extension, size and packed time with colons. The time is 46<<25 for 2026
    // (years since 1980), 12<<21, 16<<16, 7<<11, 16<<5 and 1 for two seconds, which add up to
    // 1569733121.
    EXPECT_EQ(box.UniqueId(listing, 1), "qm0000000001:msg:2048:1569733121");
    // 2050 is year 70, and 70<<25 exceeds 31 bits: 2350972928 read as a signed 32-bit number is
    // -1943994368.
    EXPECT_EQ(box.UniqueId(listing, 2), "qm12345678901:msg:6:-1943994368");
}

TEST(MailBox, UniqueIdsOfFilesCopiedInUnderOtherNamesHoldOnlyPrintableCharacters)
{
    TempDir dir;
    TMailBox box(dir.path().string(), false);
    WriteFile(dir / "my mail\t100%.msg", "A: 1\r\n");
    const MailboxListing listing = box.Rescan();
    ASSERT_EQ(listing.Count(), 1u);
    // Space and tab become %20 and %09, and the percent sign itself becomes %25, so an escaped
    // name cannot be mistaken for another. The time is left out because the file has just been
    // written.
    EXPECT_THAT(*box.UniqueId(listing, 1), ::testing::StartsWith("my%20mail%09100%25:msg:6:"));
}

TEST(PackedFileTime, PacksLocalTimeAndHoldsTheEnds)
{
    // Seconds are stored halved to fit five bits, so 07:16:02 ends in 1.
    EXPECT_EQ(PackedFileTime(1797405362), (46 << 25) | (12 << 21) | (16 << 16) | (7 << 11) | (16 << 5) | 1);
    EXPECT_EQ(PackedFileTime(315532799), (1 << 21) | (1 << 16)); // 1979 is held to 1 Jan 1980
    // The time is 1 Jan 2108, one year past what seven bits hold from 1980. It is held to the last
    // value, 31 Dec 2107 23:59:58: year 127, month 12, day 31, hour 23, minute 59 and 29 for the
    // seconds.
    EXPECT_EQ(static_cast<std::uint32_t>(PackedFileTime(4354819200)), 0xFF9FBF7Du); // 2108
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    // In a POSIX TZ value a negative offset lies east of UTC, so CET-1 is one hour ahead and 7
    // becomes 8. The mask keeps only the time of day.
    EXPECT_EQ(PackedFileTime(1797405362) & 0xFFFF, (8 << 11) | (16 << 5) | 1); // 08:16:02 local
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

// ---------------------------------------------------------------- marks and purge

TEST(MailBox, MarksLiveInTheListingAndPurgeRemovesExactlyTheMarkedFiles)
{
    TempDir dir;
    TMailBox box(dir.path().string(), false);
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(box.StoreMessage("Subject: " + std::to_string(i) + "\r\n\r\n", false));
    MailboxListing session = box.Rescan();
    ASSERT_TRUE(session.MarkDeleted(1));
    ASSERT_TRUE(session.MarkDeleted(3));

    // Rescanning keeps the session's marks by file name, also when a message arrived meanwhile.
    ASSERT_TRUE(box.StoreMessage("Subject: 5\r\n\r\n", false));
    // The old listing goes in as the source of the marks; a plain Rescan() would return a listing
    // with none.
    session = box.Rescan(session);
    ASSERT_EQ(session.Count(), 5u);
    std::vector<bool> marks;
    for (const auto& item : session.Items)
        marks.push_back(item.Deleted);
    EXPECT_EQ(marks, (std::vector<bool>{true, false, true, false, false}));
    // A marked message is still there to read until the purge.
    EXPECT_TRUE(box.ReadMessage(session, 1));

    // Another session's listing has no marks: a dropped session deletes nothing.
    EXPECT_TRUE(box.Purge(box.Rescan()).empty());
    EXPECT_EQ(box.Rescan().Count(), 5u);

    // Purge returns its failures, so an empty result means that the marked files are gone.
    EXPECT_TRUE(box.Purge(session).empty());
    EXPECT_EQ(Names(box.Rescan()),
              (std::vector<std::string>{"qm0000000002.msg", "qm0000000004.msg", "qm0000000005.msg"}));

    // RSET: cleared marks purge nothing.
    MailboxListing reset = box.Rescan();
    reset.MarkDeleted(2);
    reset.ClearMarks();
    EXPECT_TRUE(box.Purge(reset).empty());
    EXPECT_EQ(box.Rescan().Count(), 3u);
}

TEST(MailBox, PurgeReportsEachFileItCouldNotRemove)
{
    TempDir dir;
    TMailBox box(dir.path().string(), false);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(box.StoreMessage("x", false));
    MailboxListing listing = box.Rescan();
    // The marks are set before the folder changes below, so the purge works from a listing that no
    // longer matches the disk.
    for (std::size_t n = 1; n <= 3; ++n)
        listing.MarkDeleted(n);
    // One is already gone (fine), one cannot be unlinked (now a folder with content).
    fs::remove(dir / "qm0000000001.msg");
    fs::remove(dir / "qm0000000002.msg");
    // The content matters: a removal call such as fs::remove would delete an empty folder without
    // an error.
    fs::create_directories(dir / "qm0000000002.msg" / "inside");
    const auto failures = box.Purge(listing);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0], ::testing::HasSubstr("qm0000000002.msg"));
    // The failure on the second file must not keep the third from being removed.
    EXPECT_FALSE(fs::exists(dir / "qm0000000003.msg"));
}

// ---------------------------------------------------------------- record fields

TEST(MailBox, WritesItsFolderAndSaveSpamByteIntoTheUserRecord)
{
    TMailBox box("/home/u/MailDB/joe", true);
    ntg::CollectionWriter writer;
    box.SaveToStream(writer);
    // Four length bytes, lowest first, hold 19 (0x13), then come the 19 characters of the folder
    // with its added slash and one byte for the flag: 24 in all. The explicit length is needed
    // because the literal contains zero bytes.
    EXPECT_EQ(writer.Bytes(), std::string("\x13\0\0\0/home/u/MailDB/joe/\x01", 24));
    TMailBox read;
    ntg::CollectionReader reader(writer.Bytes());
    ASSERT_TRUE(read.LoadFromStream(reader));
    EXPECT_EQ(read, box);
    // 23 bytes lack just the flag, so a record cut at its very last field must also be refused.
    ntg::CollectionReader cut(std::string_view(writer.Bytes()).substr(0, 23));
    EXPECT_FALSE(TMailBox().LoadFromStream(cut));
}

// ---------------------------------------------------------------- locks

TEST(MailboxLocks, TakingAHeldLockTimesOutAndAnyThreadMayRelease)
{
    TempDir dir;
    MailboxRegistry registry(std::chrono::milliseconds(150));
    TMailBox first(dir.path().string(), false, registry);
    // Another spelling of the same folder shares its locks.
    fs::create_directory_symlink(dir.path(), dir / "link");
    TMailBox second((dir / "link" / "." ).string(), false, registry);
    EXPECT_EQ(first.Locks(), second.Locks());

    ASSERT_TRUE(first.LockMailBox(true));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.LockMailBox(true));
    // Only a lower bound is checked, since a busy machine may take longer than the timeout.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    {
        MailboxLockGuard guard(second);
        EXPECT_FALSE(guard.Held());
    }
    // The release comes from another thread and through the other box. A std::mutex would not do
    // for this lock, as only the owning thread may unlock it.
    std::thread([&] { EXPECT_TRUE(second.LockMailBox(false)); }).join();
    {
        MailboxLockGuard guard(second);
        EXPECT_TRUE(guard.Held());
        EXPECT_FALSE(first.LockMailBox(true));
    }
    EXPECT_TRUE(first.LockMailBox(true)); // the guard released it
    first.LockMailBox(false);

    // This folder does not exist, and yet it has locks of its own.
    TMailBox other((dir / "elsewhere").string(), false, registry);
    EXPECT_NE(other.Locks(), first.Locks());
}

TEST(MailboxLocks, ALockHeldByASessionOutlivesItsUser)
{
    TempDir dir;
    MailboxRegistry registry(std::chrono::milliseconds(50));
    // Declared outside the block so that it outlives the box it was made from.
    MailboxLockGuard session;
    {
        auto user = std::make_unique<TMailBox>(dir.path().string(), false, registry);
        session = MailboxLockGuard(*user);
        ASSERT_TRUE(session.Held());
    } // the user is deleted while the session holds the lock
    TMailBox again(dir.path().string(), false, registry);
    // A new box on the same folder and registry meets the same lock, so the hold still counts
    // although the first box is gone.
    EXPECT_FALSE(again.LockMailBox(true));
    session.Release();
    EXPECT_TRUE(again.LockMailBox(true));
}

TEST(MailboxLocks, AWaitingTakerGetsTheLockWhenItIsReleased)
{
    TempDir dir;
    // The timeout is far longer than the 50 ms sleep, so the waiter should succeed through the
    // release and not run out of time.
    MailboxRegistry registry(std::chrono::milliseconds(10000));
    TMailBox box(dir.path().string(), false, registry);
    ASSERT_TRUE(box.LockMailBox(true));
    std::atomic<bool> got = false;
    std::thread waiter([&] { got = box.LockMailBox(true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got);
    box.LockMailBox(false);
    waiter.join();
    EXPECT_TRUE(got);
}

// ---------------------------------------------------------------- stores that race or die

std::string NumberedMessage(int writer, int n, std::size_t bodySize = 40)
{
    // The id allows the whole text to be rebuilt and compared. The text has only CR LF breaks and
    // no line starting with a dot, so it is stored byte for byte as given.
    return "Message-ID: <" + std::to_string(writer) + "." + std::to_string(n) + "@test>\r\n\r\n" +
           std::string(bodySize, static_cast<char>('a' + n % 26)) + "\r\n";
}

TEST(MailBox, TwoMailboxesOnOneFolderStoringFromEightThreadsLoseNothing)
{
    TempDir dir;
    // Separate registries: even without a shared StoreLock no message is overwritten.
    MailboxRegistry registryA, registryB;
    const TMailBox a(dir.path().string(), false, registryA);
    const TMailBox b(dir.path().string(), false, registryB);
    constexpr int kThreads = 8, kEach = 40;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Odd threads use a and even ones b, which makes 320 stores in all. Failures are only
            // counted here and checked after the join.
            for (int n = 0; n < kEach; ++n)
                if (!(t % 2 ? a : b).StoreMessage(NumberedMessage(t, n), false))
                    ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);

    // A multiset keeps equal texts apart, so a message stored twice shows up as well as a lost
    // one.
    std::multiset<std::string> stored;
    for (const auto& item : a.Rescan().Items)
        stored.insert(ReadFile(dir / item.FileName));
    std::multiset<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kEach; ++n)
            expected.insert(NumberedMessage(t, n));
    EXPECT_EQ(stored, expected);
}

TEST(MailBox, AStoreKilledAtAnyMomentLeavesNoPartialMessage)
{
    TempDir dir;
    const TMailBox box(dir.path().string(), false);
    for (int round = 0; round < 25; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            // The child never leaves this loop. Otherwise it would run on as a second copy of the
            // test and clean up the folder its parent still uses.
            for (int n = 0;; ++n) {
                box.StoreMessage(NumberedMessage(round, n, 200000), false);
                // One byte after each store tells the parent that at least one call has returned.
                [[maybe_unused]] const auto written = ::write(progress[1], "+", 1);
            }
        }
        ::close(progress[1]);
        // Once the child has stored a message, kill it a little later, somewhere in the next ones.
        pollfd ready{progress[0], POLLIN, 0};
        EXPECT_EQ(::poll(&ready, 1, 20000), 1);
        // The delay runs from 500 to 9500 microseconds in seven steps (round 8 waits 2000), so the
        // kill lands at different points of a store.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + round % 7 * 1500));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    std::set<std::string> seen;
    for (const auto& item : box.Rescan().Items) {
        const std::string bytes = ReadFile(dir / item.FileName);
        const std::string id = bytes.substr(0, bytes.find("\r\n"));
        int writer = -1, n = -1;
        ASSERT_EQ(std::sscanf(id.c_str(), "Message-ID: <%d.%d@test>", &writer, &n), 2) << item.FileName;
        EXPECT_EQ(bytes, NumberedMessage(writer, n, 200000)) << item.FileName << " is not whole";
        EXPECT_TRUE(seen.insert(id).second) << id << " stored twice";
    }
    // Each round waits for a finished store and uses its round number in the ids, so 25 rounds
    // leave at least 25 different messages.
    EXPECT_GE(seen.size(), 25u);
    // What the killed stores left behind is hidden from the listing and removed at start.
    box.RemoveStaleTemporaries();
    for (const auto& name : FolderEntries(dir.path()))
        EXPECT_TRUE(name == "counter.qm" || (name.starts_with("qm") && name.ends_with(".msg"))) << name;
}

} // namespace

// Declared outside the unnamed namespace, which would give it internal linkage and keep it from
// matching the definition in another file. The entry aborts on a broken rule, so a bad text ends
// the whole test program.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The fuzz entry's checks over awkward texts and a fixed series of mutations of them.
TEST(MessageFormFuzzSmoke, AwkwardTextsKeepOneEndLine)
{
    // The last seed needs its explicit length, because a zero byte would otherwise end it at once.
    const std::string seeds[] = {
        "",  ".", "\r", "\n", "\r\n", ".\r\n", "a\r.", "a\n.", "a\r\r\n.", ".\r.\n.\r\n.", "A: 1\r\n\r\n.\r\n..\r\n",
        "x\r\n\r\n\r\n", std::string("\0.\r\0\n", 5),
    };
    const auto run = [](const std::string& bytes) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    // A fixed start value gives the same texts on every run, so a failure can be repeated. It must
    // not be zero, as the shifts and xors below would then yield only zeros.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&state](std::size_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % n);
    };
    static constexpr char kAlphabet[] = {'\r', '\n', '.', 'a', ' '};
    for (const auto& seed : seeds) {
        run(seed);
        for (int i = 0; i < 300; ++i) {
            // Starts from the seed each time, so changes do not pile up over the 300 rounds.
            std::string mutated = seed;
            // next(4) gives 0 to 3 and the loop includes 0, so one to four characters are
            // inserted. The position may equal the length, which appends.
            for (int k = next(4); k >= 0; --k)
                mutated.insert(next(mutated.size() + 1), 1, kAlphabet[next(sizeof kAlphabet)]);
            run(mutated);
        }
    }
}

} // namespace
