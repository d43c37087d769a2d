/*
 * Reads a compound file whole into a tree of entries, lets callers look up and change its
 * top-level streams in memory, and writes the tree back as a new file. Opening takes an exclusive
 * lock, checks the signature, and has libgsf parse the bytes into root_. The lock on fd_ lasts as
 * long as the object. WriteStream touches only the tree; nothing reaches the disk before Commit,
 * which builds the new file in memory, writes it beside the old one and renames it into place.
 * Nested storages and class ids are carried through unchanged.
 */
#include "platform/storage/compound_file.h"

#include "platform/text/text.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

namespace storage {

namespace fs = std::filesystem;

// One node of the tree, either a storage with children or a stream with bytes. It owns everything
// below it, so replacing the root drops the whole tree.
struct CompoundEntry {
    std::string name;
    bool storage = false;
    std::array<guint8, 16> classId{}; // storages only
    std::string bytes;                // streams only
    std::vector<CompoundEntry> children;      // storages only
};

namespace {

// Deeper nesting than any real file has; it bounds the recursion over a hostile one.
constexpr int kMaxDepth = 64;
// The literal ends with a NUL that is not part of the signature, so users of it take sizeof minus
// one.
constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Format limit of an entry name, in UTF-16 units.
constexpr std::size_t kMaxNameUnits = 31;

// Returns false in every case, so that a caller can report and leave in one statement. A null
// `error` means the caller does not want the text.
bool Fail(std::string* error, std::string what)
{
    if (error)
        *error = std::move(what);
    return false;
}

// Reads errno, so nothing that may change it can come between the failed call and this one;
// OpenLocked and Commit save it around their clean-up for that reason.
bool FailErrno(std::string* error, const std::string& what)
{
    return Fail(error, what + ": " + std::strerror(errno));
}

void IgnoreLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void InitGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // libgsf meets damaged files with assertion messages on standard error;
        // we report those files ourselves, so the messages are only noise.
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, levels, IgnoreLog, nullptr);
    });
}

// Owns one reference to a GObject and drops it at the end of the scope, on early returns too.
// Copying is forbidden because two owners would drop the same reference twice. Null is allowed and
// does nothing.
template <typename T>
struct GObjectRef {
    T* object = nullptr;
    explicit GObjectRef(T* o) : object(o) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef()
    {
        if (object)
            g_object_unref(object);
    }
};

// Takes over `err` and frees it, so the caller must not use it afterwards. The text is copied
// first because the message belongs to the error.
std::string GErrorText(GError* err, const char* fallback)
{
    std::string text = err && err->message ? err->message : fallback;
    if (err)
        g_error_free(err);
    return text;
}

// Counts the bytes that start a character and skips continuation bytes (10xxxxxx). A two-byte
// letter such as C3 BC counts as 1 unit, a four-byte sequence starting with F0 as 2.
std::size_t Utf16Units(std::string_view utf8)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1; // four-byte sequences need a surrogate pair
    }
    return units;
}

// Reads the tree of a file. The streams of an undamaged file together are
// smaller than the file, so `budget` (the file's size) bounds what a damaged
// one whose sector chains overlap can make us read.
class Loader {
public:
    explicit Loader(std::uint64_t budget) : budget_(budget) {}

    bool Load(GsfInfile* dir, CompoundEntry& into, int depth, std::string* error)
    {
        // The root is loaded at depth 0, so storages may nest 64 levels below it and the next
        // level is refused.
        if (depth > kMaxDepth)
            return Fail(error, "storages nested too deeply");
        const int count = gsf_infile_num_children(dir);
        for (int i = 0; i < count; ++i) {
            const char* name = gsf_infile_name_by_index(dir, i);
            // Each child is a reference of our own, released at the end of its round, after its
            // contents have been copied into `entry`.
            GObjectRef<GsfInput> child(gsf_infile_child_by_index(dir, i));
            if (!name || !child.object)
                return Fail(error, "entry " + std::to_string(i) + " cannot be read");
            CompoundEntry entry;
            entry.name = name;
            // A stream can be an infile as well, with a negative child count, so the type alone
            // does not decide. An empty storage has a count of 0 and stays a storage.
            if (GSF_IS_INFILE(child.object) && gsf_infile_num_children(GSF_INFILE(child.object)) >= 0) {
                entry.storage = true;
                if (GSF_IS_INFILE_MSOLE(child.object))
                    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.object), entry.classId.data());
                if (!Load(GSF_INFILE(child.object), entry, depth + 1, error))
                    return false;
            } else if (!ReadStream(child.object, entry.bytes)) {
                return Fail(error, "stream \"" + entry.name + "\" is cut short or damaged");
            }
            into.children.push_back(std::move(entry));
        }
        return true;
    }

private:
    bool ReadStream(GsfInput* input, std::string& bytes)
    {
        const gsf_off_t size = gsf_input_size(input);
        // Checked before the buffer is sized, so a false size in the directory cannot cause a huge
        // allocation. One budget serves the whole tree: in a file of 10000 bytes, a stream of 6000
        // leaves 4000, and a second one of 5000 is refused.
        if (size < 0 || static_cast<std::uint64_t>(size) > budget_)
            return false;
        budget_ -= static_cast<std::uint64_t>(size);
        bytes.resize(static_cast<std::size_t>(size));
        // An empty stream succeeds without a read. Otherwise the read gives null unless the full
        // size is there, which is how a stream cut short is noticed.
        return size == 0 || gsf_input_read(input, bytes.size(), reinterpret_cast<guint8*>(bytes.data())) != nullptr;
    }

    std::uint64_t budget_;
};

bool Parse(const std::string& fileBytes, CompoundEntry& root, std::string* error)
{
    InitGsf();
    // FALSE leaves the buffer in our hands and libgsf reads straight from it, so `fileBytes` must
    // outlive both objects. The loader copies all it keeps, so the tree does not depend on the
    // buffer.
    GObjectRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(fileBytes.data()),
                                                    static_cast<gsf_off_t>(fileBytes.size()), FALSE));
    GError* err = nullptr;
    GObjectRef<GsfInfile> infile(gsf_infile_msole_new(input.object, &err));
    if (!infile.object)
        return Fail(error, "not a compound file (" + GErrorText(err, "unreadable header") + ")");
    // Starts from an empty tree, so nothing from before mixes with the loaded entries. After a
    // failure the root may hold only some of them.
    root = CompoundEntry{};
    root.storage = true;
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(infile.object), root.classId.data());
    return Loader(fileBytes.size()).Load(infile.object, root, 0, error);
}

// Writes the children in their stored order and goes down into storages, the reverse of
// Loader::Load. Each child is closed before the next one is begun.
bool WriteEntries(GsfOutfile* dir, const CompoundEntry& storage, std::string* error)
{
    for (const CompoundEntry& entry : storage.children) {
        GObjectRef<GsfOutput> child(gsf_outfile_new_child(dir, entry.name.c_str(), entry.storage));
        if (!child.object)
            return Fail(error, "cannot write entry \"" + entry.name + "\"");
        bool written = true;
        if (entry.storage) {
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.object), entry.classId.data());
            written = WriteEntries(GSF_OUTFILE(child.object), entry, error);
        } else {
            written = gsf_output_write(child.object, entry.bytes.size(),
                                       reinterpret_cast<const guint8*>(entry.bytes.data()));
            // The result is not returned at once, because the child still has to be closed.
            if (!written)
                Fail(error, "cannot write stream \"" + entry.name + "\"");
        }
        // The close runs even after a failed write, but its own failure is reported only if
        // nothing failed earlier, so the first message, which names the cause, is kept.
        if (!gsf_output_close(child.object) && written)
            return Fail(error, "cannot write entry \"" + entry.name + "\"");
        if (!written)
            return false;
    }
    return true;
}

bool Serialize(const CompoundEntry& root, std::string& fileBytes, std::string* error)
{
    InitGsf();
    GObjectRef<GsfOutput> sink(gsf_output_memory_new());
    GObjectRef<GsfOutfile> outfile(gsf_outfile_msole_new(sink.object));
    if (!outfile.object)
        return Fail(error, "cannot start a compound file");
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outfile.object), root.classId.data());
    const bool written = WriteEntries(outfile.object, root, error);
    // Closing completes the file in the sink, so size and bytes may be taken only after it.
    if (!gsf_output_close(GSF_OUTPUT(outfile.object)) && written)
        return Fail(error, "cannot finish the compound file");
    if (!written)
        return false;
    const gsf_off_t size = gsf_output_size(sink.object);
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.object));
    if (size < 0 || (size > 0 && !bytes))
        return Fail(error, "cannot finish the compound file");
    fileBytes.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    return true;
}

// write may take fewer bytes than asked: if 4096 of 10000 are taken, the next round offers the
// remaining 5904. A call broken off by a signal is repeated.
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

// Reads with pread from offset 0 up to the end, so it neither depends on the descriptor's position
// nor moves it. On failure `bytes` holds only a part.
bool ReadAll(int fd, std::string& bytes)
{
    bytes.clear();
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

// The whole file; a file that does not begin like a compound file is refused
// before it is read, as a user may name any big file.
bool ReadCompound(int fd, std::string& bytes, std::string* error)
{
    char head[sizeof kSignature - 1];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n < 0)
        return FailErrno(error, "cannot read");
    // An empty file passes here, since OpenOrCreate takes it as a new one. A file of 1 to 7 bytes
    // is refused, as the shorter text cannot equal the signature.
    if (n > 0 && std::string_view(head, static_cast<std::size_t>(n)) != std::string_view(kSignature, sizeof head))
        return Fail(error, "not a compound file (no compound file signature)");
    if (!ReadAll(fd, bytes))
        return FailErrno(error, "cannot read");
    return true;
}

// Inode numbers are unique only within one device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens `path` and takes its exclusive lock. A writer replaces the file by
// renaming a new one over it, so a lock won on the old inode is worthless: the
// name is checked to still lead to the locked file, else we start over.
// `created` tells whether we made an empty file because there was none.
int OpenLocked(const fs::path& path, bool write, bool create, bool& created, std::string* error)
{
    const std::string shown = path.string();
    // The bound keeps us from going round forever while others replace the file again and again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Reset each round: a placeholder made in an earlier round may have been replaced since,
        // and the file now under the name is not ours to remove.
        created = false;
        int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            // O_EXCL makes the creation fail if another program made the file after our first
            // open. EEXIST then starts a new round, which opens that file.
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            created = fd >= 0;
        }
        if (fd < 0) {
            FailErrno(error, "cannot open " + shown);
            return -1;
        }
        // Readers take the exclusive lock too, so even two of them shut each other out. LOCK_NB
        // reports a busy file at once instead of waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lockError = errno;
            ::close(fd);
            errno = lockError;
            if (lockError == EWOULDBLOCK)
                Fail(error, shown + " is in use by another program");
            else
                FailErrno(error, "cannot lock " + shown);
            return -1;
        }
        struct stat opened{};
        struct stat named{};
        // A name that leads nowhere, because the file was deleted or moved, also ends this round
        // and starts the next one.
        if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(opened, named)) {
            if (S_ISREG(opened.st_mode))
                return fd;
            ::close(fd);
            Fail(error, shown + " is not a file");
            return -1;
        }
        ::close(fd);
    }
    Fail(error, shown + " keeps being replaced by another program");
    return -1;
}

} // namespace

CompoundFile::CompoundFile() : root_(std::make_unique<CompoundEntry>())
{
    root_->storage = true;
}

// Closing the descriptor gives up the lock. Changes that were not committed are lost, and a
// placeholder that was never committed is removed, so a failed creation leaves no empty file.
CompoundFile::~CompoundFile()
{
    if (fd_ < 0)
        return;
    if (created_) {
        // Still our empty placeholder (we hold its lock): take it away again.
        struct stat opened{};
        struct stat named{};
        // The name is compared with our descriptor first, so that a file somebody else put there
        // is not deleted.
        if (::fstat(fd_, &opened) == 0 && ::stat(path_.c_str(), &named) == 0 && SameFile(opened, named))
            ::unlink(path_.c_str());
    }
    ::close(fd_);
}

std::unique_ptr<CompoundFile> CompoundFile::Open(const fs::path& path, Access access, std::string* error)
{
    return OpenLockedFile(path, access, false, error);
}

std::unique_ptr<CompoundFile> CompoundFile::OpenOrCreate(const fs::path& path, std::string* error)
{
    return OpenLockedFile(path, Access::Write, true, error);
}

std::unique_ptr<CompoundFile> CompoundFile::OpenLockedFile(const fs::path& path, Access access, bool create,
                                                           std::string* error)
{
    try {
        std::unique_ptr<CompoundFile> file(new CompoundFile);
        // The path is set before the file is opened, and the descriptor is stored as soon as it is
        // locked, so that from then on any early return lets the destructor unlock the file and
        // remove a placeholder.
        file->path_ = path;
        file->access_ = access;
        file->fd_ = OpenLocked(path, access == Access::Write, create, file->created_, error);
        if (file->fd_ < 0)
            return nullptr;
        std::string bytes;
        std::string problem;
        bool read = ReadCompound(file->fd_, bytes, &problem);
        // An empty file, ours or another's, holds nothing to keep: it starts as a new one.
        if (read && !(create && bytes.empty()))
            read = Parse(bytes, *file->root_, &problem);
        if (!read) {
            Fail(error, path.string() + ": " + problem);
            return nullptr;
        }
        // Exceptions, such as running out of memory over a large file, end here and become an
        // error text.
        return file;
    } catch (const std::exception& e) {
        Fail(error, path.string() + ": " + e.what());
        return nullptr;
    }
}

// Lists the top level only; streams inside storages are kept in the tree but cannot be reached by
// name.
std::vector<std::string> CompoundFile::StreamNames() const
{
    std::vector<std::string> names;
    for (const CompoundEntry& entry : root_->children) {
        if (!entry.storage)
            names.push_back(entry.name);
    }
    return names;
}

bool CompoundFile::HasStream(std::string_view name) const
{
    for (const CompoundEntry& entry : root_->children) {
        if (!entry.storage && text::SameText(entry.name, name))
            return true;
    }
    return false;
}

// Hands out a copy of the tree's bytes, including changes not yet committed. When there is no such
// stream, `bytes` is left as it was.
bool CompoundFile::ReadStream(std::string_view name, std::string& bytes) const
{
    for (const CompoundEntry& entry : root_->children) {
        if (!entry.storage && text::SameText(entry.name, name)) {
            bytes = entry.bytes;
            return true;
        }
    }
    return false;
}

bool CompoundFile::WriteStream(std::string_view name, std::string_view bytes, std::string* error)
{
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (access_ != Access::Write)
        return Fail(error, path_.string() + " is open for reading only");
    // The limit counts UTF-16 units, not bytes: 31 two-byte letters (62 bytes) pass, while 16
    // characters of four bytes each make 32 units and are refused.
    if (name.empty() || Utf16Units(name) > kMaxNameUnits || name.find_first_of("/\\:!") != std::string_view::npos)
        return Fail(error, quoted + " cannot name a stream (1 to 31 characters, none of / \\ : !)");
    try {
        for (CompoundEntry& entry : root_->children) {
            if (!text::SameText(entry.name, name))
                continue;
            // Streams and storages share one set of names, so a stream cannot be added beside a
            // storage of the same name.
            if (entry.storage)
                return Fail(error, quoted + " is a storage in " + path_.string());
            // Only the bytes change; the entry keeps its place and the spelling of its stored
            // name.
            entry.bytes.assign(bytes);
            return true;
        }
        CompoundEntry entry;
        entry.name = name;
        entry.bytes = bytes;
        root_->children.push_back(std::move(entry));
        return true;
    } catch (const std::exception& e) {
        return Fail(error, path_.string() + ": " + e.what());
    }
}

// Replaces the file as a whole: until the rename the old file stays untouched, and any failure
// before it leaves the tree and the lock on the old file as they were, so Commit can be called
// again.
bool CompoundFile::Commit(std::string* error)
{
    if (access_ != Access::Write)
        return Fail(error, path_.string() + " is open for reading only");
    std::string bytes;
    try {
        std::string problem;
        // Done before anything is created on disk, so a tree that cannot be written leaves no
        // temporary file.
        if (!Serialize(*root_, bytes, &problem))
            return Fail(error, path_.string() + ": " + problem);
    } catch (const std::exception& e) {
        return Fail(error, path_.string() + ": " + e.what());
    }

    // The temporary file goes into the same folder because rename cannot cross file systems. A
    // bare file name has no parent path, so the current folder stands in.
    const fs::path dir = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
    std::string temp = (dir / ("." + path_.filename().string() + ".tmp-XXXXXX")).string();
    // mkstemp writes the chosen name over the X's, so `temp` holds the real name for the rename or
    // the clean-up.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return FailErrno(error, "cannot create a temporary file beside " + path_.string());
    // mkstemp gives the new file mode 0600, so the permissions of the old one are read here and
    // copied onto it. The steps stop at the first failure, whose errno goes into the message, and
    // fsync comes before the rename so that the name does not lead to unwritten data after a
    // crash.
    struct stat current{};
    // The new file is locked before its rename makes it visible under the name,
    // so no other opener gets in between.
    const bool written = ::fstat(fd_, &current) == 0 && ::fchmod(fd, current.st_mode & 07777) == 0 &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!written || ::rename(temp.c_str(), path_.c_str()) != 0) {
        // close and unlink may change errno, so the reason of the failure is kept across them.
        const int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        return FailErrno(error, "cannot replace " + path_.string());
    }
    // Make the rename itself durable.
    if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    ::close(fd_);
    // The object goes on with the new file and its lock, so later commits work the same way. The
    // old descriptor is closed only now, when the new lock already guards the name.
    fd_ = fd;
    // The file now holds committed data, so the destructor must no longer remove it.
    created_ = false;
    return true;
}

} // namespace storage
