// platform/storage: structured-storage (OLE2 compound) files, over libgsf.
//
// A compound file is a small file system in one file: storages (folders) and
// streams (files) below a root storage. Programs keep a few named streams in
// it (the DVD launcher's bookmarks). CompoundFile opens one such file, reads
// and writes the streams of its root storage and keeps every other entry,
// storages and their class ids included, as it found them.
//
// While a CompoundFile is open, the file is locked against every other opener
// (flock, exclusive, not waiting): a second Open fails with "in use". Writes
// stay in memory until Commit, which replaces the file atomically (temporary
// file in the same folder, fsync, rename, fsync of the folder), so a failure at
// any point leaves the old file whole. A file that cannot be read as a compound
// file is reported and never changed. No function throws.
//
// The whole file is held in memory while open: meant for small files.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

struct CompoundEntry; // the file's tree of storages and streams, inside the layer

class CompoundFile {
public:
    enum class Access { Read, Write };

    // Opens an existing compound file. nullptr, with `error` saying why, when
    // it is missing, in use, unreadable, or not a whole compound file.
    static std::unique_ptr<CompoundFile> Open(const std::filesystem::path& path, Access access,
                                              std::string* error = nullptr);

    // Opens an existing compound file for writing, or starts an empty one when
    // there is no file at `path` (an empty file counts as none: it holds
    // nothing to keep). The new file is locked at once; it is written by
    // Commit, and removed again when closed without one.
    static std::unique_ptr<CompoundFile> OpenOrCreate(const std::filesystem::path& path,
                                                      std::string* error = nullptr);

    // Whether OpenOrCreate started this file (until its first Commit): a
    // caller may treat a new file and an existing one differently.
    bool IsNew() const { return created_; }

    // Closes the file and releases the lock; changes not committed are dropped.
    ~CompoundFile();

    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // Names of the streams in the root storage, as the file lists them, new ones last.
    std::vector<std::string> StreamNames() const;

    // Names compare without regard to case, as in the format.
    bool HasStream(std::string_view name) const;

    // The bytes of a root stream; false when there is no stream of that name.
    bool ReadStream(std::string_view name, std::string& bytes) const;

    // Sets the bytes of a root stream, creating it when missing. Fails for a
    // file opened for reading, a name the format cannot hold (empty, over 31
    // characters, or holding / \ : !) and a name that is a storage.
    bool WriteStream(std::string_view name, std::string_view bytes, std::string* error = nullptr);

    // Writes the file with the changes so far. The file stays open and locked.
    bool Commit(std::string* error = nullptr);

private:
    CompoundFile();
    static std::unique_ptr<CompoundFile> OpenLockedFile(const std::filesystem::path& path, Access access,
                                                        bool create, std::string* error);

    std::filesystem::path path_;
    Access access_ = Access::Read;
    int fd_ = -1;
    bool created_ = false; // the file at path_ is our empty placeholder, not yet committed
    std::unique_ptr<CompoundEntry> root_;
};

} // namespace storage
