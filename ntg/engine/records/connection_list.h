// The dial-up list: the connections the client can bring up before a network
// job, kept in "netconn.qmd" (a collection file, version 0x00010000) and
// matched with the system's phonebook at start.
#pragma once

#include "ntg/engine/records/collection_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sys {
class Phonebook;
}

namespace ntg {

enum class ConnectionKind : std::uint8_t {
    InPhonebook = 0,    // found in the phonebook (and every entry just read)
    Lan = 1,            // the "LAN" entry added by the synchronisation
    NotInPhonebook = 2, // kept from the file, but the phonebook no longer has it
};

struct Connection {
    std::string Name; // phonebook entry name, or "LAN"
    ConnectionKind Kind = ConnectionKind::InPhonebook;
    // Kept with the entry and written back unchanged; zero for new entries.
    std::array<std::uint8_t, 8> Data1{};
    std::array<std::uint8_t, 8> Data2{};
};

class ConnectionList {
public:
    static constexpr std::uint32_t kVersion = 0x00010000;
    static constexpr std::string_view kLanName = "LAN";

    std::vector<Connection> Items;
    std::uint32_t Version = kVersion; // written to the file
    std::uint32_t LoadedVersion = 0;  // of the last file read
    // The collector never dials for "LAN": with this set, every synchronisation
    // gives "LAN" the kind Lan, also when it came from the file or the phonebook.
    bool LanKindOnEverySync = false;

    // The first entry whose name equals `name` without regard to case; null when none.
    Connection* FindByName(std::string_view name);
    const Connection* FindByName(std::string_view name) const;
    Connection& Add(std::string name, ConnectionKind kind = ConnectionKind::InPhonebook);

    // The file's entries are appended to those present (loading twice doubles them).
    CollectionLoad LoadFromBytes(std::string_view bytes);
    std::string SaveToBytes() const;

    // A missing file adds nothing. A file that cannot be read whole is renamed
    // to a backup name (its complete entries are kept in the list), so that the
    // next save does not destroy what could not be read.
    CollectionLoad LoadFromFile(const std::filesystem::path& path, std::string* error = nullptr);
    // An empty list deletes the file.
    bool SaveToFile(const std::filesystem::path& path, std::string* error = nullptr) const;

    // Marks every entry but "LAN" as not in the phonebook, adds "LAN" when it is
    // missing, then adds or marks every phonebook entry. Without a phonebook
    // (null, or one that cannot be read) the list keeps its marks and "LAN".
    // See LanKindOnEverySync for the kind of "LAN".
    void SyncWithPhonebook(sys::Phonebook* phonebook);
};

} // namespace ntg
