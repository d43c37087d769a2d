#include "postkeep/connections.h"

namespace postkeep {

ntg::ConnectionList LoadConnections(const std::filesystem::path& file, sys::Phonebook* phonebook, std::string* error)
{
    ntg::ConnectionList list;
    list.LanKindOnEverySync = true;
    list.LoadFromFile(file, error);
    list.SyncWithPhonebook(phonebook);
    return list;
}

} // namespace postkeep
