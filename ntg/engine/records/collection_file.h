// The collection file: "VER ", a 32-bit version, a 32-bit item count, then the
// items, each as its class writes it (all integers little-endian; a stored
// string is a 32-bit length and that many bytes). The client's dial-up list
// and the collector's user files are such files.
//
// Reading trusts nothing in the file: it stops at the first short read or
// impossible length and keeps only the items read whole before it, whatever
// count the header claims.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ntg {

inline constexpr std::uint32_t kCollectionMagic = 0x20524556; // the bytes "VER "
inline constexpr std::size_t kMaxStoredString = 4046;

class CollectionWriter {
public:
    void Header(std::uint32_t version, std::uint32_t count);
    void UInt32(std::uint32_t value);
    void Byte(std::uint8_t value);
    void Raw(std::string_view bytes);
    // The length and the bytes, cut to kMaxStoredString (the most a reader accepts).
    void StoredString(std::string_view bytes);

    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class CollectionReader {
public:
    explicit CollectionReader(std::string_view bytes) : bytes_(bytes) {}

    // Each read answers false, and takes nothing, when the bytes run out.
    bool UInt32(std::uint32_t& value);
    bool Byte(std::uint8_t& value);
    bool Raw(std::size_t size, std::string& out);
    // Also false for a length above kMaxStoredString: a damaged file.
    bool StoredString(std::string& out);

    std::size_t Remaining() const { return bytes_.size() - pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

enum class CollectionLoad {
    Complete,       // every item the header announced (or no file at all)
    NotACollection, // another magic, or cut inside the header: nothing read
    Damaged,        // stopped early: the items before the damage were kept
};

struct CollectionHeader {
    std::uint32_t version = 0;
    std::uint32_t count = 0;
};

// nullopt when the bytes do not start with a whole collection header.
std::optional<CollectionHeader> ReadCollectionHeader(CollectionReader& reader);

// Appends up to `count` items, each read by `readItem(reader, item)`; an item
// is kept only when it was read whole. Never reserves by the claimed count.
template <typename Item, typename ReadItem>
CollectionLoad ReadCollectionItems(CollectionReader& reader, std::uint32_t count, std::vector<Item>& items,
                                   ReadItem&& readItem)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        Item item{};
        if (!readItem(reader, item))
            return CollectionLoad::Damaged;
        items.push_back(std::move(item));
    }
    return CollectionLoad::Complete;
}

// Replaces `path` atomically with `bytes`; a collection without items deletes
// the file instead. `mode` as sys::AtomicWriteFile (0600 for files with secrets).
bool SaveCollectionFile(const std::filesystem::path& path, std::uint32_t itemCount, std::string_view bytes,
                        std::optional<mode_t> mode = std::nullopt, std::string* error = nullptr);

} // namespace ntg
