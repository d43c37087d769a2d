#include "ntg/engine/records/collection_file.h"

#include "platform/sys/files.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ntg {

void CollectionWriter::Header(std::uint32_t version, std::uint32_t count)
{
    UInt32(kCollectionMagic);
    UInt32(version);
    UInt32(count);
}

void CollectionWriter::UInt32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes_ += static_cast<char>((value >> shift) & 0xFF);
}

void CollectionWriter::Byte(std::uint8_t value)
{
    bytes_ += static_cast<char>(value);
}

void CollectionWriter::Raw(std::string_view bytes)
{
    bytes_.append(bytes);
}

void CollectionWriter::StoredString(std::string_view bytes)
{
    bytes = bytes.substr(0, kMaxStoredString);
    UInt32(static_cast<std::uint32_t>(bytes.size()));
    Raw(bytes);
}

bool CollectionReader::UInt32(std::uint32_t& value)
{
    if (Remaining() < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
}

bool CollectionReader::Byte(std::uint8_t& value)
{
    if (Remaining() < 1)
        return false;
    value = static_cast<std::uint8_t>(bytes_[pos_++]);
    return true;
}

bool CollectionReader::Raw(std::size_t size, std::string& out)
{
    if (Remaining() < size)
        return false;
    out.assign(bytes_.substr(pos_, size));
    pos_ += size;
    return true;
}

bool CollectionReader::StoredString(std::string& out)
{
    const std::size_t start = pos_;
    std::uint32_t length = 0;
    if (!UInt32(length) || length > kMaxStoredString || !Raw(length, out)) {
        pos_ = start;
        return false;
    }
    return true;
}

std::optional<CollectionHeader> ReadCollectionHeader(CollectionReader& reader)
{
    std::uint32_t magic = 0;
    CollectionHeader header;
    if (!reader.UInt32(magic) || magic != kCollectionMagic || !reader.UInt32(header.version) ||
        !reader.UInt32(header.count))
        return std::nullopt;
    return header;
}

bool SaveCollectionFile(const std::filesystem::path& path, std::uint32_t itemCount, std::string_view bytes,
                        std::optional<mode_t> mode, std::string* error)
{
    if (itemCount > 0)
        return sys::AtomicWriteFile(path, bytes, mode, error);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = "cannot delete " + path.string() + ": " + std::strerror(errno);
    return false;
}

} // namespace ntg
