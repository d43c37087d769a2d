// The collector's dial-up list: the client's list ("netconn.qmd", see
// ntg/engine/records/connection_list.h) in the collector's own folder, whose
// "LAN" entry is marked as such at every start, so that the collector never
// dials for an account that names it.
#pragma once

#include "ntg/engine/records/connection_list.h"

#include <filesystem>
#include <string>

namespace sys {
class Phonebook;
}

namespace postkeep {

// Loads the list (a damaged file is moved aside, its whole entries kept, the
// reason in `error`) and matches it with the phonebook (null: none).
ntg::ConnectionList LoadConnections(const std::filesystem::path& file, sys::Phonebook* phonebook,
                                    std::string* error = nullptr);

} // namespace postkeep
