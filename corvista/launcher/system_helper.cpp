#include "corvista/launcher/system_helper.h"

#include "corvista/launcher/frame.h"
#include "corvista/launcher/vq_object.h"
#include "platform/com/client.h"
#include "platform/com/module.h"
#include "platform/registry/registry.h"
#include "platform/sys/files.h"
#include "platform/sys/spawn.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace vq {

namespace fs = std::filesystem;

namespace {

using Convention = SingleInstance<SystemHelper>;

Machine* installedMachine = nullptr;

Machine& CurrentMachine()
{
    static SystemMachine system;
    return installedMachine ? *installedMachine : system;
}

SystemHelper* From(VQ_SystemHelper* self)
{
    return Self<SystemHelper>(self);
}

VQ_Bool RegisterFiltersOp(VQ_SystemHelper* self)
{
    return From(self)->RegisterFilters();
}
VQ_Bool UnregisterFiltersOp(VQ_SystemHelper* self)
{
    return From(self)->UnregisterFilters();
}
VQ_Bool IsDmaEnabledOp(VQ_SystemHelper* self)
{
    return From(self)->IsDmaEnabled();
}
void EnableDmaOp(VQ_SystemHelper* self, VQ_Bool on)
{
    From(self)->EnableDma((on & 0xFF) != 0);
}
VQ_Bool RebootOp(VQ_SystemHelper* self)
{
    return From(self)->Reboot();
}
VQ_Bool ChangeRegionOp(VQ_SystemHelper* self, uintptr_t, char driveLetter)
{
    return From(self)->ChangeRegion(driveLetter);
}
VQ_Bool GetOsClassOp(VQ_SystemHelper* self, std::uint32_t* osClass)
{
    return From(self)->GetOsClass(osClass);
}
std::uint32_t GetDirectXVersionOp(VQ_SystemHelper* self)
{
    return From(self)->GetDirectXVersion();
}

constexpr VQ_SystemHelperOps kOps = {Convention::kHead, &RegisterFiltersOp, &UnregisterFiltersOp,
                                     &IsDmaEnabledOp,   &EnableDmaOp,       &RebootOp,
                                     &ChangeRegionOp,   &GetOsClassOp,      &GetDirectXVersionOp};

// A regular file that opens for reading, found in `folder` without regard to case.
bool OpensForReading(const fs::path& folder, const char* name)
{
    const fs::path file = sys::FindFileNoCase(folder, name);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return regular;
}

// The device node of block device `device`, named by the kernel in sysfs.
fs::path BlockDeviceNode(dev_t device)
{
    std::ifstream uevent("/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) +
                         "/uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.starts_with("DEVNAME="))
            return fs::path("/dev") / line.substr(8);
    }
    return {};
}

} // namespace

fs::path SystemMachine::ProgramFolder()
{
    return VQ_ProgramFolder();
}

bool SystemMachine::Reboot()
{
    const auto result = sys::RunProgram({"systemctl", "reboot"}, std::chrono::seconds(60));
    return result && result->exitCode == 0;
}

bool SystemMachine::IsOpticalDrive(const fs::path& mountPoint)
{
    struct stat mounted {};
    if (::stat(mountPoint.c_str(), &mounted) != 0)
        return false;
    const fs::path node = BlockDeviceNode(mounted.st_dev);
    struct stat device {};
    // The node must be the very device the files are on, not some other one of that name.
    if (node.empty() || ::stat(node.c_str(), &device) != 0 || !S_ISBLK(device.st_mode) ||
        device.st_rdev != mounted.st_dev)
        return false;
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool optical = ::ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0;
    ::close(fd);
    return optical;
}

void UseMachine(Machine* machine)
{
    installedMachine = machine;
}

SystemHelper::SystemHelper() : abi{&kOps} {}

VQ_Object* SystemHelper::Create()
{
    return Convention::Create();
}

bool SystemHelper::CallEachModule(const char* entryPoint)
{
    const fs::path folder = CurrentMachine().ProgramFolder();
    for (const char* name : kFilterModules) {
        const com::LoadedModule module = com::LoadModule(folder / name);
        if (!module)
            continue;
        // Their answers do not matter: a module that cannot register shows when its filter is made.
        if (auto* call = module.Symbol<com::DllRegisterServerFunction>(entryPoint))
            call();
    }
    return true;
}

bool SystemHelper::RegisterFilters()
{
    return CallEachModule("DllRegisterServer");
}

bool SystemHelper::UnregisterFilters()
{
    return CallEachModule("DllUnregisterServer");
}

bool SystemHelper::IsDmaEnabled()
{
    return true;
}

void SystemHelper::EnableDma(bool) {}

bool SystemHelper::Reboot()
{
    return CurrentMachine().Reboot();
}

bool SystemHelper::ChangeRegion(char letter)
{
    // The letter becomes an argument of the tool: nothing but a drive letter.
    if (letter < 'A' || letter > 'Z')
        return false;
    const std::string drive(1, letter);
    const auto table = registry::Key::Open(registry::Hive::CurrentUser, kDriveTableKey);
    const auto mountPoint = table ? table->GetString(drive) : std::nullopt;
    if (!mountPoint || mountPoint->empty() || !fs::path(*mountPoint).is_absolute())
        return false;
    Machine& machine = CurrentMachine();
    if (!machine.IsOpticalDrive(*mountPoint))
        return false;
    const fs::path videoTs = sys::FindFileNoCase(*mountPoint, "Video_ts");
    if (!OpensForReading(videoTs, "Video_ts.ifo") || !OpensForReading(videoTs, "Vts_01_0.ifo"))
        return false;
    // Waited for without limit: the user works with the tool until it ends.
    const auto exitCode = sys::RunProgramToEnd({(machine.ProgramFolder() / kRegionTool).string(), drive});
    return exitCode == 0;
}

bool SystemHelper::GetOsClass(std::uint32_t* osClass)
{
    if (osClass)
        *osClass = 0;
    return false;
}

std::uint32_t SystemHelper::GetDirectXVersion()
{
    return 0;
}

} // namespace vq
