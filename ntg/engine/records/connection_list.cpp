#include "ntg/engine/records/connection_list.h"

#include "platform/sys/files.h"
#include "platform/sys/phonebook.h"
#include "platform/text/text.h"

#include <algorithm>

namespace ntg {

namespace {

bool ReadConnection(CollectionReader& reader, Connection& connection)
{
    std::string name, data1, data2;
    if (!reader.StoredString(name) || !reader.Raw(8, data1) || !reader.Raw(8, data2))
        return false;
    // The name ends at its first NUL, as it did in the fixed-size field it came from.
    name.resize(std::min(name.find('\0'), name.size()));
    connection.Name = text::FromCp1251(name);
    std::copy(data1.begin(), data1.end(), connection.Data1.begin());
    std::copy(data2.begin(), data2.end(), connection.Data2.begin());
    return true;
}

std::string_view AsBytes(const std::array<std::uint8_t, 8>& data)
{
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

} // namespace

Connection* ConnectionList::FindByName(std::string_view name)
{
    for (auto& item : Items)
        if (text::SameText(item.Name, name))
            return &item;
    return nullptr;
}

const Connection* ConnectionList::FindByName(std::string_view name) const
{
    return const_cast<ConnectionList*>(this)->FindByName(name);
}

Connection& ConnectionList::Add(std::string name, ConnectionKind kind)
{
    Connection& connection = Items.emplace_back();
    connection.Name = std::move(name);
    connection.Kind = kind;
    return connection;
}

CollectionLoad ConnectionList::LoadFromBytes(std::string_view bytes)
{
    CollectionReader reader(bytes);
    const auto header = ReadCollectionHeader(reader);
    if (!header)
        return CollectionLoad::NotACollection;
    LoadedVersion = header->version;
    return ReadCollectionItems(reader, header->count, Items, ReadConnection);
}

std::string ConnectionList::SaveToBytes() const
{
    CollectionWriter writer;
    writer.Header(Version, static_cast<std::uint32_t>(Items.size()));
    for (const auto& item : Items) {
        writer.StoredString(text::ToCp1251(item.Name));
        writer.Raw(AsBytes(item.Data1));
        writer.Raw(AsBytes(item.Data2));
    }
    return writer.Bytes();
}

CollectionLoad ConnectionList::LoadFromFile(const std::filesystem::path& path, std::string* error)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return CollectionLoad::Complete;
    const auto bytes = sys::ReadFileBytes(path);
    const CollectionLoad result = bytes ? LoadFromBytes(*bytes) : CollectionLoad::NotACollection;
    if (result != CollectionLoad::Complete) {
        const auto kept = sys::MoveAside(path, "damaged");
        if (error)
            *error = path.string() + (bytes ? " is damaged" : " cannot be read") +
                     (kept ? "; kept as " + kept->string() : std::string());
    }
    return result;
}

bool ConnectionList::SaveToFile(const std::filesystem::path& path, std::string* error) const
{
    return SaveCollectionFile(path, static_cast<std::uint32_t>(Items.size()), SaveToBytes(), std::nullopt, error);
}

void ConnectionList::SyncWithPhonebook(sys::Phonebook* phonebook)
{
    for (auto& item : Items)
        if (!text::SameText(item.Name, kLanName))
            item.Kind = ConnectionKind::NotInPhonebook;
    if (!FindByName(kLanName))
        Add(std::string(kLanName), ConnectionKind::Lan);
    if (const auto entries = phonebook ? phonebook->Entries() : std::nullopt) {
        for (const auto& name : *entries) {
            Connection* connection = FindByName(name);
            (connection ? *connection : Add(name)).Kind = ConnectionKind::InPhonebook;
        }
    }
    if (LanKindOnEverySync)
        FindByName(kLanName)->Kind = ConnectionKind::Lan;
}

} // namespace ntg
