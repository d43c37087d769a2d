// A stand-in for the player's filter modules: its registration entry points
// append "register <its file name>" (or "unregister ...") to "markers.txt"
// beside it.
#include "platform/com/result.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

namespace {

void Mark(const char* what)
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Mark), &info) == 0 || !info.dli_fname)
        return;
    const std::filesystem::path self(info.dli_fname);
    std::ofstream(self.parent_path() / "markers.txt", std::ios::app) << what << ' ' << self.filename().string()
                                                                      << '\n';
}

} // namespace

extern "C" __attribute__((visibility("default"))) com::HRESULT DllRegisterServer()
{
    Mark("register");
    return com::S_OK;
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllUnregisterServer()
{
    Mark("unregister");
    return com::S_OK;
}
