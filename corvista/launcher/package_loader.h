// Loading the plug-in packages of the program folder: every regular file whose
// name ends in the package extension, in name order, whose entry point is called
// with the services. Files or folders that someone other than the user (or root)
// could have changed are not loaded.
#pragma once

#include "corvista/launcher/vq_abi.h"
#include "platform/com/client.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// The file name ending of a package.
inline constexpr std::string_view kPackageExtension = ".so";

// Why a file or folder with `info` must not be loaded from, or empty when it
// may: it must belong to the user or to root and be writable by no one else.
std::string UntrustedReason(const struct stat& info);

// The entry point through `lookup` (a module's exports): "_VQ_ConnectPackage@4"
// first, then "VQ_ConnectPackage"; nullptr when it has neither.
VQ_ConnectPackageFunction* FindPackageEntry(const std::function<void*(const char* name)>& lookup);

class PackageLoader {
public:
    using TraceSink = std::function<void(const std::string& line)>;

    // Loads the packages of `folder` and connects each with `services`; a module
    // without the entry point is unloaded at once. Files that are not modules are
    // passed over; untrusted files and folders with a line to `trace`.
    void LoadAll(const std::filesystem::path& folder, const VQ_Services* services, const TraceSink& trace);

    // Unloads the packages in the order they were loaded.
    void UnloadAll();

    std::size_t Count() const { return modules_.size(); }

private:
    std::vector<com::LoadedModule> modules_;
};

} // namespace vq
