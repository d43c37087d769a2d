/*
 * Finds the packages of a folder, checks owner and write permission, loads them and calls their
 * entry points. LoadAll checks the folder first and then each file, and keeps every connected
 * module in modules_ until UnloadAll.
 */
#include "corvista/launcher/package_loader.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace fs = std::filesystem;

namespace vq {

std::string UntrustedReason(const struct stat& info)
{
    // The effective user counts, not the real one. A file of that user with mode 0755 passes, one
    // with 0775 is refused for its group write bit.
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return "it belongs to another user";
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return "others may write it";
    return {};
}

VQ_ConnectPackageFunction* FindPackageEntry(const std::function<void*(const char* name)>& lookup)
{
    for (const char* name : {"_VQ_ConnectPackage@4", "VQ_ConnectPackage"})
        if (void* address = lookup(name))
            return reinterpret_cast<VQ_ConnectPackageFunction*>(address);
    return nullptr;
}

namespace {

bool EndsWith(std::string_view name, std::string_view ending)
{
    // The name must be longer than the ending: "a.so" matches, a bare ".so" and "a.so.1" do not.
    return name.size() > ending.size() && name.substr(name.size() - ending.size()) == ending;
}

std::vector<std::string> PackageNames(const fs::path& folder, std::string_view extension)
{
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    // A folder that cannot be opened gives an empty list, the same as one without packages.
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get()))
        if (EndsWith(entry->d_name, extension))
            names.emplace_back(entry->d_name);
    // readdir promises no order; sorting makes the load order repeatable. It goes by bytes, so
    // "B.so" comes before "a.so".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void PackageLoader::LoadAll(const fs::path& folder, const VQ_Services* services, const TraceSink& trace)
{
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0)
        return;
    if (const std::string why = UntrustedReason(info); !why.empty()) {
        trace("VEDedur: no packages loaded from " + folder.string() + ": " + why);
        return;
    }
    for (const std::string& name : PackageNames(folder, kPackageExtension)) {
        const fs::path path = folder / name;
        // Only regular files: a link could lead anywhere.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (const std::string why = UntrustedReason(info); !why.empty()) {
            trace("VEDedur: package " + path.string() + " not loaded: " + why);
            continue;
        }
        com::LoadedModule module = com::LoadModule(path);
        if (!module)
            continue;
        VQ_ConnectPackageFunction* connect =
            FindPackageEntry([&](const char* symbol) { return module.Symbol<void>(symbol); });
        if (!connect)
            continue; // unloaded as `module` goes
        connect(services);
        // Kept loaded, since what the package registered may point into its code.
        modules_.push_back(std::move(module));
    }
}

void PackageLoader::UnloadAll()
{
    // An explicit loop, as clear() alone would not promise the order of unloading.
    for (auto& module : modules_)
        module.Unload();
    modules_.clear();
}

} // namespace vq
