/*
 * Exercises CompoundFile through its public calls on real files, with a fresh temporary folder for
 * each test. Input files come from CompoundFile itself, from the gsf tool, or from deliberately
 * cut or altered bytes. Results are read back through a new CompoundFile and, for the main write
 * paths, through gsf and olefile too, so that a mistake shared by reading and writing still shows.
 * Because an open file is locked exclusively, tests close one object, by a block or reset(),
 * before they open the same path again. Damaged and valid files also go through the fuzz entry,
 * linked into this program.
 */
#include "platform/storage/compound_file.h"

#include "platform/sys/files.h"
#include "platform/sys/spawn.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

// Defined with the fuzz target. A broken rule in there calls abort(), so it ends the whole test
// program instead of marking one test as failed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using storage::CompoundFile;
using Access = CompoundFile::Access;
using namespace std::chrono_literals;

const std::string kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Repeatable test data. Since 131 * 256 is a multiple of 256, the first term alone would repeat
// every 256 bytes and two swapped sectors would look the same; i / 251 shifts the pattern as it
// goes. With seed 1, byte 0 is 7, byte 1 is 138, and byte 256 is 8 rather than 7 again.
std::string Bytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

// A saved object as the DVD launcher keeps it: a 16-byte class id, then the state.
std::string Bookmark()
{
    // The result is 316 bytes, below the 4096 limit, so a bookmark is stored in the mini stream.
    return std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF\x10\x32\x54\x76\x98\xBA\xDC\xFE", 16) + Bytes(300, 1);
}

// Gives back what the tool printed. Failures are recorded with EXPECT, because ASSERT cannot be
// used in a function that returns a value; the caller therefore goes on, with an empty string if
// the program could not be run.
std::string RunTool(const std::vector<std::string>& argv)
{
    std::string error;
    const auto result = sys::RunProgram(argv, 20s, &error);
    EXPECT_TRUE(result) << argv[0] << ": " << error;
    if (!result)
        return {};
    EXPECT_EQ(result->exitCode, 0) << argv[0] << ": " << result->errors;
    return result->output;
}

// What python3-olefile, an independent reader, finds in a file: every entry's
// path, storages with their class id, streams with their bytes in hex.
std::string OlefileListing(const fs::path& file)
{
    // The path travels as sys.argv[1] and not inside the script text, so no character in it needs
    // quoting. Sorting makes two listings comparable as plain strings.
    return RunTool({"/usr/bin/python3", "-c",
                "import olefile, sys\n"
                "ole = olefile.OleFileIO(sys.argv[1])\n"
                "print('root', ole.root.clsid)\n"
                "for path in sorted(ole.listdir(streams=True, storages=True)):\n"
                "    name = '/'.join(path)\n"
                "    if ole.get_type(name) == olefile.STGTY_STORAGE:\n"
                "        print('storage', name, ole.getclsid(name))\n"
                "    else:\n"
                "        print('stream', name, ole.openstream(name).read().hex())\n",
                file.string()});
}

// Owns the temporary folder and, for the read-only test, the mount on top of it.
class CompoundFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp writes the chosen name over the XXXXXX in place, so it needs a writable string,
        // not a literal.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/compound-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // The mount has to go first: files under a read-only mount cannot be deleted, nor can a
        // folder that is a mount point. MNT_DETACH works even if a failed test left a file open
        // there.
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
        // With an error code remove_all reports failure without throwing, so trouble in cleaning
        // up does not fail a test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // A file made by libgsf's own tool: stream "a.txt" and storage "sub" holding "b.txt".
    fs::path MadeByGsf()
    {
        const fs::path source = dir_ / "source";
        fs::create_directories(source / "sub");
        // The two sizes cover both kinds of storage: 13 bytes go to the mini stream, 5000 bytes to
        // big sectors.
        EXPECT_TRUE(sys::AtomicWriteFile(source / "a.txt", "first stream\n"));
        EXPECT_TRUE(sys::AtomicWriteFile(source / "sub" / "b.txt", Bytes(5000, 2)));
        const fs::path file = dir_ / "gsf.ole";
        RunTool({"gsf", "createole", file.string(), (source / "a.txt").string(), (source / "sub").string()});
        // Leaves gsf.ole alone in the folder, as the Leftovers checks expect.
        fs::remove_all(source);
        return file;
    }

    // An unreadable file gives a marker text, so a comparison with real contents fails with a
    // message and does not throw.
    std::string Read(const fs::path& file)
    {
        return sys::ReadFileBytes(file).value_or("<unreadable>");
    }

    // Everything in the folder but `keep`: temporary files must not stay behind.
    std::vector<std::string> Leftovers(const std::vector<std::string>& keep)
    {
        // Looks only at the top level. The order of names is unspecified, which does not matter as
        // callers expect an empty list.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (std::find(keep.begin(), keep.end(), name) == keep.end())
                names.push_back(name);
        }
        return names;
    }

    fs::path dir_;
    // True only while the bind mount is in place; tells TearDown to undo it when a test stops
    // early.
    bool mounted_ = false;
};

TEST_F(CompoundFileTest, NewFileHoldsTheOneStreamOtherReadersFind)
{
    const fs::path path = dir_ / "bookmark.bmk";
    std::string error;
    {
        // The block closes the file before the second Open below, which the lock would otherwise
        // refuse.
        const auto file = CompoundFile::OpenOrCreate(path, &error);
        ASSERT_TRUE(file) << error;
        EXPECT_TRUE(file->IsNew());
        EXPECT_TRUE(file->StreamNames().empty());
        ASSERT_TRUE(file->WriteStream("DVDBookmarks", Bookmark(), &error)) << error;
        ASSERT_TRUE(file->Commit(&error)) << error;
        EXPECT_FALSE(file->IsNew());
    }
    EXPECT_EQ(Read(path).substr(0, 8), kSignature);
    EXPECT_EQ(Leftovers({"bookmark.bmk"}), std::vector<std::string>{});

    EXPECT_EQ(OlefileListing(path), "root \n"
                                    "stream DVDBookmarks " + [] {
                                        std::string hex;
                                        // The bytes are taken as unsigned char because a negative
                                        // char would index before the digits. 0xAB gives
                                        // digits[10] and digits[11], "ab".
                                        for (unsigned char c : Bookmark()) {
                                            const char* digits = "0123456789abcdef";
                                            hex += digits[c >> 4];
                                            hex += digits[c & 15];
                                        }
                                        return hex;
                                    }() + "\n");
    EXPECT_EQ(RunTool({"gsf", "cat", path.string(), "DVDBookmarks"}), Bookmark());

    const auto reread = CompoundFile::Open(path, Access::Read, &error);
    ASSERT_TRUE(reread) << error;
    std::string bytes;
    ASSERT_TRUE(reread->ReadStream("DVDBookmarks", bytes));
    EXPECT_EQ(bytes, Bookmark());
}

TEST_F(CompoundFileTest, StreamsOfEverySizeRoundTrip)
{
    // Below 4096 bytes a stream lives in the mini stream, from 4096 in big sectors.
    const fs::path path = dir_ / "sizes.ole";
    // Sizes on both sides of each border: 64 is the size of a mini sector, 4096 the move to big
    // sectors. With 512-byte sectors, 70000 bytes take 137 of them, more than the 128 entries of
    // one allocation table sector.
    const std::size_t sizes[] = {0, 1, 63, 64, 4095, 4096, 4097, 70000};
    std::string error;
    {
        const auto file = CompoundFile::OpenOrCreate(path, &error);
        ASSERT_TRUE(file) << error;
        for (std::size_t size : sizes)
            ASSERT_TRUE(file->WriteStream("s" + std::to_string(size), Bytes(size, unsigned(size)), &error)) << error;
        ASSERT_TRUE(file->Commit(&error)) << error;
    }
    const auto file = CompoundFile::Open(path, Access::Read, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->StreamNames().size(), std::size(sizes));
    for (std::size_t size : sizes) {
        std::string bytes;
        ASSERT_TRUE(file->ReadStream("s" + std::to_string(size), bytes)) << size;
        EXPECT_EQ(bytes, Bytes(size, unsigned(size))) << size;
        // For size 0 an empty output is the right answer; a tool that failed is still caught, by
        // the checks inside RunTool.
        EXPECT_EQ(RunTool({"gsf", "cat", path.string(), "s" + std::to_string(size)}), bytes) << size;
    }
}

TEST_F(CompoundFileTest, WritingOneStreamKeepsEveryOtherEntry)
{
    const fs::path path = MadeByGsf();
    // Give the root and the storage class ids (at 0x50 of their directory entries), which must survive too.
    std::string raw = Read(path);
    // Directory entries hold names as UTF-16LE with a terminator: "Root Entry" is (10 + 1) * 2 =
    // 22 bytes, "sub" is 8. The lengths are given explicitly because the text is full of zero
    // bytes.
    const std::string root("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0\0\0", 22);
    const std::string sub("s\0u\0b\0\0\0", 8);
    ASSERT_NE(raw.find(root), std::string::npos);
    ASSERT_NE(raw.find(sub), std::string::npos);
    // The name starts its directory entry, so the offset counts from where it is found. Sixteen
    // bytes replace sixteen, which keeps every sector in place, and the different seeds would
    // reveal swapped ids.
    raw.replace(raw.find(root) + 0x50, 16, Bytes(16, 3));
    raw.replace(raw.find(sub) + 0x50, 16, Bytes(16, 4));
    ASSERT_TRUE(sys::AtomicWriteFile(path, raw));
    const std::string before = OlefileListing(path);
    // Makes sure the listing really shows the storage, or the comparison below would prove little.
    ASSERT_NE(before.find("storage sub "), std::string::npos) << before;

    std::string error;
    {
        const auto file = CompoundFile::OpenOrCreate(path, &error);
        ASSERT_TRUE(file) << error;
        EXPECT_FALSE(file->IsNew());
        EXPECT_EQ(file->StreamNames(), std::vector<std::string>{"a.txt"});
        EXPECT_FALSE(file->HasStream("DVDBookmarks"));
        ASSERT_TRUE(file->WriteStream("DVDBookmarks", Bookmark(), &error)) << error;
        ASSERT_TRUE(file->Commit(&error)) << error;
    }
    const std::string after = OlefileListing(path);
    std::string expected = before;
    expected.erase(expected.find("\n") + 1); // the root line
    // What is left in expected is the root line, so its length is where the remaining lines of the
    // old listing begin.
    const std::string rest = before.substr(expected.size());
    // olefile lists in name order: "DVDBookmarks" comes before "a.txt".
    std::string hex;
    for (unsigned char c : Bookmark())
        hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    EXPECT_EQ(after, expected + "stream DVDBookmarks " + hex + "\n" + rest);

    // Written again under another case, the stream is replaced, not doubled.
    {
        const auto file = CompoundFile::Open(path, Access::Write, &error);
        ASSERT_TRUE(file) << error;
        ASSERT_TRUE(file->WriteStream("dvdbookmarks", "new", &error)) << error;
        ASSERT_TRUE(file->Commit(&error)) << error;
    }
    const auto file = CompoundFile::Open(path, Access::Read, &error);
    ASSERT_TRUE(file) << error;
    std::vector<std::string> names = file->StreamNames();
    // Sorted because the order of names is not what is tested. The stream keeps the spelling it
    // was created with, not the one used to replace it.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DVDBookmarks", "a.txt"}));
    std::string bytes;
    ASSERT_TRUE(file->ReadStream("DVDBookmarks", bytes));
    // The new content is much shorter than the old 316 bytes, so a tail left over from them would
    // show here.
    EXPECT_EQ(bytes, "new");
}

// Commit renames a new file into place, and a new file does not inherit the old one's mode by
// itself.
TEST_F(CompoundFileTest, CommitKeepsTheFilesMode)
{
    const fs::path path = MadeByGsf();
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    std::string error;
    const auto file = CompoundFile::Open(path, Access::Write, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->WriteStream("DVDBookmarks", Bookmark(), &error)) << error;
    ASSERT_TRUE(file->Commit(&error)) << error;
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CompoundFileTest, MissingStreamAnswersNotFound)
{
    const fs::path path = MadeByGsf();
    std::string error;
    const auto file = CompoundFile::Open(path, Access::Read, &error);
    ASSERT_TRUE(file) << error;
    // A marker value: a failed ReadStream must leave the caller's string alone.
    std::string bytes = "untouched";
    EXPECT_FALSE(file->HasStream("DVDBookmarks"));
    EXPECT_FALSE(file->ReadStream("DVDBookmarks", bytes));
    EXPECT_FALSE(file->ReadStream("sub", bytes)); // a storage is no stream
    EXPECT_EQ(bytes, "untouched");
    ASSERT_TRUE(file->ReadStream("A.TXT", bytes));
    EXPECT_EQ(bytes, "first stream\n");
}

TEST_F(CompoundFileTest, DamagedFilesGiveAnErrorAndStayAsTheyWere)
{
    std::string big;
    {
        const fs::path path = dir_ / "big.ole";
        const auto file = CompoundFile::OpenOrCreate(path);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->WriteStream("big", Bytes(40000, 5)));
        ASSERT_TRUE(file->Commit());
        // Reading works while the file is still open because flock is advisory and binds only
        // those who ask for the lock.
        big = Read(path);
        fs::remove(path);
    }
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text", "This is not a compound file at all.\n"},
        {"signature alone", kSignature},
        {"header alone", big.substr(0, 512)},
        {"cut in the stream's sectors", big.substr(0, big.size() / 2)},
        {"cut before the last sector", big.substr(0, big.size() - 1)},
        {"header with its signature broken", "X" + big.substr(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir_ / "damaged.ole";
        ASSERT_TRUE(sys::AtomicWriteFile(path, c.bytes));
        std::string error;
        EXPECT_FALSE(CompoundFile::Open(path, Access::Read, &error));
        EXPECT_NE(error.find(path.string() + ": "), std::string::npos) << error;
        // Cleared before each further attempt, so that an old message cannot satisfy the next
        // check.
        error.clear();
        EXPECT_FALSE(CompoundFile::Open(path, Access::Write, &error));
        EXPECT_FALSE(error.empty());
        error.clear();
        EXPECT_FALSE(CompoundFile::OpenOrCreate(path, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Read(path), c.bytes);
        EXPECT_EQ(Leftovers({"damaged.ole"}), std::vector<std::string>{});
        // Runs the same bytes through the fuzz entry, which works on its own file outside dir_.
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    }
}

TEST_F(CompoundFileTest, MissingOrEmptyFile)
{
    const fs::path path = dir_ / "none.ole";
    std::string error;
    EXPECT_FALSE(CompoundFile::Open(path, Access::Read, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // A plain Open must not create the file it failed to find.
    EXPECT_FALSE(fs::exists(path));

    // An empty file holds nothing to keep: it opens as a new compound file, but only for writing.
    ASSERT_TRUE(sys::AtomicWriteFile(path, ""));
    EXPECT_FALSE(CompoundFile::Open(path, Access::Read, &error));
    const auto file = CompoundFile::OpenOrCreate(path, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->WriteStream("x", "y", &error)) << error;
    ASSERT_TRUE(file->Commit(&error)) << error;
    EXPECT_EQ(Read(path).substr(0, 8), kSignature);
}

// A flock lock belongs to the open file, not to the process, so a second open within this one
// process conflicts just as another program's would.
TEST_F(CompoundFileTest, OneOpenerAtATime)
{
    const fs::path path = dir_ / "locked.ole";
    std::string error;
    auto first = CompoundFile::OpenOrCreate(path, &error);
    ASSERT_TRUE(first) << error;
    // The new file is taken before it is written.
    EXPECT_FALSE(CompoundFile::OpenOrCreate(path, &error));
    EXPECT_EQ(error, path.string() + " is in use by another program");
    ASSERT_TRUE(first->WriteStream("one", "1"));
    ASSERT_TRUE(first->Commit(&error)) << error;
    // ... and stays taken after the commit replaced it.
    EXPECT_FALSE(CompoundFile::Open(path, Access::Read, &error));
    EXPECT_EQ(error, path.string() + " is in use by another program");
    first.reset();

    auto reader = CompoundFile::Open(path, Access::Read, &error);
    ASSERT_TRUE(reader) << error;
    EXPECT_FALSE(CompoundFile::Open(path, Access::Write, &error));
    // Two readers exclude each other as well, since the lock is exclusive whatever the access.
    EXPECT_FALSE(CompoundFile::Open(path, Access::Read, &error));
    reader.reset();
    EXPECT_TRUE(CompoundFile::Open(path, Access::Write, &error)) << error;
}

TEST_F(CompoundFileTest, NewFileClosedWithoutCommitLeavesNothing)
{
    const fs::path path = dir_ / "dropped.ole";
    {
        const auto file = CompoundFile::OpenOrCreate(path);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->WriteStream("DVDBookmarks", Bookmark()));
    }
    // Opening put an empty placeholder at the path in order to lock it; closing without Commit has
    // to take it away.
    EXPECT_EQ(Leftovers({}), std::vector<std::string>{});
}

TEST_F(CompoundFileTest, RefusedWrites)
{
    const fs::path path = MadeByGsf();
    const std::string before = Read(path);
    std::string error;
    {
        const auto reader = CompoundFile::Open(path, Access::Read, &error);
        ASSERT_TRUE(reader) << error;
        EXPECT_FALSE(reader->WriteStream("x", "y", &error));
        EXPECT_EQ(error, path.string() + " is open for reading only");
        EXPECT_FALSE(reader->Commit(&error));
    }
    const auto file = CompoundFile::Open(path, Access::Write, &error);
    ASSERT_TRUE(file) << error;
    // The limit counts characters, not bytes. The last name is one two-byte character plus 31
    // letters, 32 characters in all, and is refused; the same character with 30 letters makes 31
    // characters in 32 bytes and is accepted below.
    const std::vector<std::string> badNames = {"", "a/b", "a\\b", "a:b", "a!b", std::string(32, 'n'),
                                               "\xC3\xA4" + std::string(31, 'n')};
    for (const std::string& name : badNames) {
        error.clear();
        EXPECT_FALSE(file->WriteStream(name, "y", &error)) << name;
        EXPECT_NE(error.find("cannot name a stream"), std::string::npos) << error;
    }
    // The storage is called "sub": the clash is found without regard to case, and the message
    // quotes the name as the caller gave it.
    EXPECT_FALSE(file->WriteStream("SUB", "y", &error));
    EXPECT_EQ(error, "\"SUB\" is a storage in " + path.string());
    EXPECT_TRUE(file->WriteStream(std::string(31, 'n'), "y", &error)) << error;
    EXPECT_TRUE(file->WriteStream(std::string("\xC3\xA4") + std::string(30, 'n'), "y", &error)) << error;
    EXPECT_EQ(Read(path), before); // nothing is written before Commit
}

// A read-only folder, even for root: a read-only bind mount inside the test's own mount namespace.
TEST_F(CompoundFileTest, ReadOnlyFolder)
{
    // Permission bits do not stop root, hence a mount; and mounting takes root's rights, hence the
    // skip.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root in a private mount namespace";
    const fs::path existing = MadeByGsf();
    const std::string before = Read(existing);
    std::string error;
    // Opened before the mount, so the failure has to come in Commit, when it creates its temporary
    // file by path.
    auto writer = CompoundFile::Open(existing, Access::Write, &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->WriteStream("DVDBookmarks", Bookmark()));

    // Binding the folder onto itself makes it a mount of its own, so only this folder turns
    // read-only. It takes two calls because a bind mount ignores the read-only flag until it is
    // remounted.
    ASSERT_EQ(::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    // Set between the two calls, so TearDown unmounts even if the second one fails.
    mounted_ = true;
    ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);

    // A file opened before the folder turned read-only cannot be replaced: the error says so, the file stays.
    EXPECT_FALSE(writer->Commit(&error));
    EXPECT_EQ(error, "cannot create a temporary file beside " + existing.string() + ": Read-only file system");
    // Releases the lock, which holds across both mounts since they show the same file; the reader
    // below needs it.
    writer.reset();

    EXPECT_FALSE(CompoundFile::OpenOrCreate(dir_ / "new.ole", &error));
    EXPECT_EQ(error, "cannot open " + (dir_ / "new.ole").string() + ": Read-only file system");
    EXPECT_FALSE(CompoundFile::Open(existing, Access::Write, &error));
    EXPECT_EQ(error, "cannot open " + existing.string() + ": Read-only file system");
    {
        // The block matters: a file still open on this mount would make the plain umount below
        // fail as busy.
        const auto reader = CompoundFile::Open(existing, Access::Read, &error);
        ASSERT_TRUE(reader) << error; // reading still works
        EXPECT_TRUE(reader->HasStream("a.txt"));
    }

    EXPECT_EQ(Read(existing), before);
    EXPECT_EQ(Leftovers({"gsf.ole"}), std::vector<std::string>{});
    ASSERT_EQ(::umount(dir_.c_str()), 0) << std::strerror(errno);
    mounted_ = false;
}

TEST_F(CompoundFileTest, FuzzEntryOnAValidFile)
{
    const std::string bytes = Read(MadeByGsf());
    // The file holds a 5000-byte stream, so the entry takes its full 4096 bytes for the stream it
    // adds, commits them and reads everything back.
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Empty input ends early: opening for reading must fail with a message, and the check that
    // writing is refused is skipped, since an empty file may be started anew.
    LLVMFuzzerTestOneInput(nullptr, 0);
}

} // namespace
