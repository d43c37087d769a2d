// Fuzz entry point for the collector's user files ("users.qmd", imported
// "*.qme" files): whatever the bytes, the reader keeps only whole users, and
// what it kept is written and read back unchanged.
#include "postkeep/users.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const postkeep::UsersLoad load = postkeep::ReadUsers(bytes);
    // A user takes at least 29 bytes after the 12 of the header, whatever count is claimed.
    if (load.Users.size() > (size < 12 ? 0 : (size - 12) / 29))
        std::abort();
    if (load.Result == ntg::CollectionLoad::NotACollection && !load.Users.empty())
        std::abort();
    const postkeep::UsersLoad again = postkeep::ReadUsers(postkeep::WriteUsers(load.Users));
    if (again.Result != ntg::CollectionLoad::Complete || again.Users != load.Users)
        std::abort();
    return 0;
}
