#include "postkeep/roots.h"

#include "platform/sys/paths.h"

namespace postkeep {

Roots Roots::FromCommandLine(int argc, const char* const* argv)
{
    // The client's folder ignores our "--home": that option names the collector's own folder.
    const char* const programOnly[] = {argc > 0 ? argv[0] : "postkeep", nullptr};
    return Roots{sys::DataFolder("Postkeep", "POSTKEEP_HOME", argc, argv),
                 sys::DataFolder("Nettlegard", "NTG_HOME", 1, programOnly)};
}

} // namespace postkeep
