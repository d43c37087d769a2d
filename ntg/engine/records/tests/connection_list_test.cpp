/*
 * Checks how a dial-up list is read from bytes or a file, written back and matched with a
 * phonebook. Small builders put together collection files byte by byte, so a test can state a
 * wrong count or length and still know which items are whole. The byte tests work in memory, the
 * fixture adds a private folder to watch files being replaced, deleted or set aside, and the sync
 * tests look at the order and kind of the entries. The last test drives the fuzz entry point,
 * which reports a broken rule by aborting.
 */
#include "ntg/engine/records/connection_list.h"

#include "platform/sys/phonebook.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

// Declared by hand, with the C linkage of its definition; the smoke test at the end calls it as an
// ordinary function.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;
using ntg::CollectionLoad;
using ntg::ConnectionKind;
using ntg::ConnectionList;

namespace {

// Lowest byte first, whatever the byte order of the machine: 0x00010000 becomes 00 00 01 00.
std::string U32(std::uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

// The name's length goes in front, counted in bytes, while the data has no length of its own. A
// caller that passes data must therefore give exactly 16 bytes, or the items after it shift.
// "Home" takes 4 + 4 + 16 = 24 bytes.
std::string Item(const std::string& name, const std::string& data = std::string(16, '\0'))
{
    return U32(static_cast<std::uint32_t>(name.size())) + name + data;
}

// The count is written as given and not compared with the items, which lets the tests claim more
// or fewer than follow.
std::string File(std::uint32_t count, const std::string& items, std::uint32_t version = 0x00010000)
{
    return "VER " + U32(version) + U32(count) + items;
}

// Three entries as another program wrote them: data bytes of its own, a Cyrillic
// (Windows-1251) name, and the "LAN" entry.
const std::string kThreeItems = Item("Home", "\x01\x02\x03\x04\x05\x06\x07\x08\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7") +
                                Item("\xcc\xee\xe9 \xec\xee\xe4\xe5\xec") + Item("LAN");

std::vector<std::string> Names(const ConnectionList& list)
{
    std::vector<std::string> names;
    for (const auto& item : list.Items)
        names.push_back(item.Name);
    return names;
}

TEST(ConnectionList, RoundTripsByteExact)
{
    const std::string file = File(3, kThreeItems);
    ConnectionList list;
    EXPECT_EQ(list.LoadFromBytes(file), CollectionLoad::Complete);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Home", "Мой модем", "LAN"}));
    // The 16 data bytes split into two halves of eight: the eighth byte, 08, ends Data1 and the
    // ninth, F0, starts Data2. The elements must be unsigned, since a signed F0 would compare as
    // -16.
    EXPECT_EQ(list.Items[0].Data1[7], 0x08);
    EXPECT_EQ(list.Items[0].Data2[0], 0xF0);
    EXPECT_EQ(list.LoadedVersion, 0x00010000u);
    EXPECT_EQ(list.SaveToBytes(), file);
}

TEST(ConnectionList, ANewEntryIsWrittenWithSixteenZeroBytes)
{
    ConnectionList list;
    list.Add("Work");
    EXPECT_EQ(list.SaveToBytes(), File(1, Item("Work")));
}

TEST(ConnectionList, TruncatedFilesKeepOnlyTheirCompleteItems)
{
    const std::string file = File(3, kThreeItems);
    // Offsets just past each whole item: 12 + 24 = 36, then 36 + 29 = 65 with the nine-byte name,
    // then 65 + 23 = 88, the file size.
    const std::size_t ends[] = {12 + 4 + 4 + 16, 12 + 4 + 4 + 16 + 4 + 9 + 16, file.size()};
    for (std::size_t length = 0; length <= file.size(); ++length) {
        ConnectionList list;
        const auto result = list.LoadFromBytes(std::string_view(file).substr(0, length));
        std::size_t complete = 0;
        while (complete < 3 && ends[complete] <= length)
            ++complete;
        EXPECT_EQ(list.Items.size(), length < 12 ? 0 : complete) << length;
        // A cut inside the header is no collection at all; from 12 bytes on it is a damaged one,
        // even with no whole item. At length 65 two items are whole, but the header claims three,
        // so the result is still Damaged.
        EXPECT_EQ(result, length < 12                ? CollectionLoad::NotACollection
                          : length == file.size() ? CollectionLoad::Complete
                                                  : CollectionLoad::Damaged)
            << length;
    }
}

TEST(ConnectionList, ALyingFileLoadsOnlyWhatItHolds)
{
    // The 4047-byte string is present in full, so its refusal comes from the length limit and not
    // from the end of the data. With a count of zero the bytes that follow are ignored and the
    // load is Complete.
    const struct {
        const char* what;
        std::string bytes;
        std::size_t items;
        CollectionLoad result;
    } cases[] = {
        {"count of four billion", File(0xFFFFFFFF, kThreeItems), 3, CollectionLoad::Damaged},
        {"length beyond the end", File(2, Item("Home") + U32(1000) + "Work"), 1, CollectionLoad::Damaged},
        {"length of four billion", File(2, Item("Home") + U32(0xFFFFFFFF) + "Work"), 1, CollectionLoad::Damaged},
        {"string longer than 4046 bytes", File(2, Item("Home") + Item(std::string(4047, 'x'))), 1,
         CollectionLoad::Damaged},
        {"string of exactly 4046 bytes", File(1, Item(std::string(4046, 'x'))), 1, CollectionLoad::Complete},
        {"another magic", "VEX " + U32(0x10000) + U32(1) + Item("Home"), 0, CollectionLoad::NotACollection},
        {"count of zero", File(0, kThreeItems), 0, CollectionLoad::Complete},
        {"empty", "", 0, CollectionLoad::NotACollection},
    };
    for (const auto& c : cases) {
        ConnectionList list;
        EXPECT_EQ(list.LoadFromBytes(c.bytes), c.result) << c.what;
        EXPECT_EQ(list.Items.size(), c.items) << c.what;
    }
}

TEST(ConnectionList, ANameEndsAtItsFirstNulAndLongNamesAreCutOnSaving)
{
    ConnectionList list;
    // The explicit size 5 keeps the NUL and the "me" after it; built from the bare literal, the
    // string would end at "Ho".
    ASSERT_EQ(list.LoadFromBytes(File(1, Item(std::string("Ho\0me", 5)))), CollectionLoad::Complete);
    EXPECT_EQ(list.Items[0].Name, "Ho");
    // Saving has to cut at the length the reader still accepts. Written in full, the 5000 bytes
    // would make the list's own file load as Damaged.
    list.Items[0].Name = std::string(5000, 'y');
    ConnectionList again;
    EXPECT_EQ(again.LoadFromBytes(list.SaveToBytes()), CollectionLoad::Complete);
    EXPECT_EQ(again.Items[0].Name, std::string(4046, 'y'));
}

TEST(ConnectionList, LoadingTwiceDoublesTheEntries)
{
    ConnectionList list;
    list.LoadFromBytes(File(3, kThreeItems));
    // Loading appends and neither clears the list nor merges equal names, so a caller that wants
    // to replace the entries must start with an empty list.
    list.LoadFromBytes(File(3, kThreeItems));
    EXPECT_EQ(list.Items.size(), 6u);
}

TEST(ConnectionList, FindByNameIgnoresCase)
{
    ConnectionList list;
    list.LoadFromBytes(File(3, kThreeItems));
    ASSERT_NE(list.FindByName("HOME"), nullptr);
    EXPECT_EQ(list.FindByName("HOME")->Name, "Home");
    // The result points into Items itself, not to a copy, and case is ignored for Cyrillic letters
    // too.
    EXPECT_EQ(list.FindByName("мой МОДЕМ"), &list.Items[1]);
    EXPECT_EQ(list.FindByName("Office"), nullptr);
}

class ConnectionFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder;
        // the removal below clears what an earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() / ("connection-list-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "netconn.qmd";
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string& bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
    std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
    fs::path file_;
};

TEST_F(ConnectionFileTest, TheFileRoundTripsByteExact)
{
    const std::string bytes = File(3, kThreeItems);
    Write(bytes);
    ConnectionList list;
    EXPECT_EQ(list.LoadFromFile(file_), CollectionLoad::Complete);
    // Without this removal, the comparison below could pass on the bytes the test wrote itself.
    fs::remove(file_);
    ASSERT_TRUE(list.SaveToFile(file_));
    EXPECT_EQ(Read(file_), bytes);
}

TEST_F(ConnectionFileTest, AnEmptyListDeletesTheFile)
{
    Write(File(1, Item("Home")));
    ConnectionList list;
    list.LoadFromFile(file_);
    list.Items.pop_back();
    ASSERT_TRUE(list.SaveToFile(file_));
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_TRUE(list.SaveToFile(file_)); // nothing to delete is no failure
}

TEST_F(ConnectionFileTest, AMissingFileAddsNothing)
{
    ConnectionList list;
    // A missing file counts as Complete, unlike empty bytes, which are NotACollection.
    EXPECT_EQ(list.LoadFromFile(file_), CollectionLoad::Complete);
    EXPECT_TRUE(list.Items.empty());
}

TEST_F(ConnectionFileTest, ADamagedFileIsKeptUnderABackupName)
{
    // Sixty bytes end inside the second item, which would run to 65, so "Home" alone is whole.
    const std::string bytes = File(3, kThreeItems).substr(0, 60);
    Write(bytes);
    ConnectionList list;
    std::string error;
    EXPECT_EQ(list.LoadFromFile(file_, &error), CollectionLoad::Damaged);
    EXPECT_EQ(Names(list), std::vector<std::string>{"Home"});
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_NE(error.find("netconn.qmd.damaged-"), std::string::npos) << error;
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(dir_))
        backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    // The backup holds all 60 bytes, including the part of the second item that the list could not
    // take.
    EXPECT_EQ(Read(backups[0]), bytes);
}

TEST(SyncWithPhonebook, MatchesTheListWithThePhonebook)
{
    sys::MemoryPhonebook phonebook({"Home", "Work"});
    ConnectionList list;
    list.LoadFromBytes(File(3, Item("work") + Item("Old") + Item("LAN")));
    list.SyncWithPhonebook(&phonebook);
    // "work" matches the phonebook's "Work" and keeps its own spelling and place, "Old" stays
    // although the phonebook lacks it, and the unmatched "Home" goes to the end.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"work", "Old", "LAN", "Home"}));
    EXPECT_EQ(list.Items[0].Kind, ConnectionKind::InPhonebook);
    EXPECT_EQ(list.Items[1].Kind, ConnectionKind::NotInPhonebook);
    EXPECT_EQ(list.Items[2].Kind, ConnectionKind::InPhonebook); // read from the file, so not marked
    EXPECT_EQ(list.Items[3].Kind, ConnectionKind::InPhonebook);
}

TEST(SyncWithPhonebook, TheCollectorsSwitchMarksLanOnEverySync)
{
    // From the file, from a phonebook that has an entry of that name, or added: always kind Lan.
    sys::MemoryPhonebook withLan({"lan", "Home"});
    sys::MemoryPhonebook unreadable;
    unreadable.readable = false;
    // The casts give the braced list one element type; two MemoryPhonebook pointers and a nullptr
    // would not deduce.
    for (sys::Phonebook* phonebook : {static_cast<sys::Phonebook*>(&withLan), static_cast<sys::Phonebook*>(&unreadable),
                                      static_cast<sys::Phonebook*>(nullptr)}) {
        for (const std::string& file : {File(2, Item("Home") + Item("LAN")), File(1, Item("Home"))}) {
            ConnectionList list;
            list.LanKindOnEverySync = true;
            list.LoadFromBytes(file);
            list.SyncWithPhonebook(phonebook);
            // The second sync meets "LAN" as an entry already in the list, even where the first
            // one had to add it, and its kind must hold.
            list.SyncWithPhonebook(phonebook);
            ASSERT_NE(list.FindByName("LAN"), nullptr);
            EXPECT_EQ(list.FindByName("LAN")->Kind, ConnectionKind::Lan);
            EXPECT_EQ(list.FindByName("Home")->Kind,
                      phonebook == &withLan ? ConnectionKind::InPhonebook : ConnectionKind::NotInPhonebook);
        }
    }
}

TEST(SyncWithPhonebook, WithoutAPhonebookTheSavedEntriesAndLanRemain)
{
    // The phonebook does contain "Home", yet while it is unreadable that entry must not count as a
    // match.
    sys::MemoryPhonebook unreadable({"Home"});
    unreadable.readable = false;
    for (sys::Phonebook* phonebook : {static_cast<sys::Phonebook*>(nullptr), static_cast<sys::Phonebook*>(&unreadable)}) {
        ConnectionList list;
        list.LoadFromBytes(File(1, Item("Home")));
        list.SyncWithPhonebook(phonebook);
        EXPECT_EQ(Names(list), (std::vector<std::string>{"Home", "LAN"}));
        EXPECT_EQ(list.Items[0].Kind, ConnectionKind::NotInPhonebook);
        EXPECT_EQ(list.Items[1].Kind, ConnectionKind::Lan);
    }
    // A missing file: "LAN" and the phonebook's entries.
    sys::MemoryPhonebook phonebook({"Home"});
    ConnectionList fresh;
    fresh.SyncWithPhonebook(&phonebook);
    EXPECT_EQ(Names(fresh), (std::vector<std::string>{"LAN", "Home"}));
}

// The fuzz entry over every cut of a valid file and a fixed series of mutations.
TEST(CollectionFuzzSmoke, HostileFilesNeverBreakTheReader)
{
    const std::string seed = File(3, kThreeItems);
    const auto run = [](const std::string& bytes) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    for (std::size_t length = 0; length <= seed.size(); ++length)
        run(seed.substr(0, length));
    // Xorshift needs a state other than zero, or it would yield zeros forever. The fixed start
    // makes a failing round repeat on the next run.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&state](std::size_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % n);
    };
    for (int i = 0; i < 5000; ++i) {
        std::string bytes = seed;
        // One to four bytes are overwritten per round, possibly the same one twice. The length
        // stays 88, because the loop above already covers the cuts.
        for (int steps = 1 + static_cast<int>(next(4)); steps > 0; --steps)
            bytes[next(bytes.size())] = static_cast<char>(next(256));
        run(bytes);
    }
}

} // namespace
