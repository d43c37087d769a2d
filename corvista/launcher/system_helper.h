// SystemHelper (class 23795864, single instance): registers the player's filter
// modules, starts the DVD drive's region tool, and answers the Windows-only
// questions (IDE DMA, DirectX version) as a system without them does.
#pragma once

#include "corvista/launcher/vq_abi.h"

#include <cstdint>
#include <filesystem>

namespace vq {

// What the helper asks of the machine. The system's own serves unless a test
// puts another in with UseMachine.
class Machine {
public:
    virtual ~Machine() = default;
    // Where the filter modules and the region tool are.
    virtual std::filesystem::path ProgramFolder() = 0;
    // Asks the system to restart; true when it took the request.
    virtual bool Reboot() = 0;
    // Whether the file system mounted at `mountPoint` is on an optical drive.
    virtual bool IsOpticalDrive(const std::filesystem::path& mountPoint) = 0;
};

// VQ_ProgramFolder, "systemctl reboot", and CDROM_GET_CAPABILITY asked of the
// block device the mount point lies on.
class SystemMachine : public Machine {
public:
    std::filesystem::path ProgramFolder() override;
    bool Reboot() override;
    bool IsOpticalDrive(const std::filesystem::path& mountPoint) override;
};

// The machine every SystemHelper uses from now on; nullptr: the system's own.
void UseMachine(Machine* machine);

// The modules RegisterFilters loads from the program folder, in this order.
inline constexpr const char* kFilterModules[] = {"CorvistaVideo.ax", "CorvistaAudio.ax", "CorvistaControl.ax"};

// The region tool in the program folder; started with the drive letter.
inline constexpr const char* kRegionTool = "Zonepick";

// The drive table: a key below HKEY_CURRENT_USER whose string values, named by
// a drive letter ("D"), give the drive's mount point ("/media/cdrom0").
inline constexpr const char* kDriveTableKey = "Software\\Corvista\\Drives";

class SystemHelper {
public:
    VQ_SystemHelper abi;
    std::uint32_t refs = 0;

    SystemHelper();
    bool Init() { return true; }

    static VQ_Object* Create();

    // Load each filter module and call its DllRegisterServer (DllUnregisterServer);
    // a module that does not load is skipped. Always true.
    bool RegisterFilters();
    bool UnregisterFilters();
    // No IDE DMA settings exist here: answers true and writes nothing.
    bool IsDmaEnabled();
    void EnableDma(bool on);
    bool Reboot();
    // `letter` (A to Z) must name an optical drive of the drive table holding a
    // DVD-Video volume; then the region tool runs with [tool, letter] and its
    // exit code 0 answers true.
    bool ChangeRegion(char letter);
    // Stores 0, the class of every system other than the Windows versions;
    // false, as on every system but Windows 9x.
    bool GetOsClass(std::uint32_t* osClass);
    // No DirectX here: 0.
    std::uint32_t GetDirectXVersion();

private:
    bool CallEachModule(const char* entryPoint);
};

} // namespace vq
