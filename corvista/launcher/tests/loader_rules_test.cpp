// Which package files are trusted, and which entry point name wins.
#include "corvista/launcher/package_loader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

namespace {

TEST(PackageLoader, OnlyFilesOfTheUserOrRootThatNoOneElseMayWriteAreTrusted)
{
    struct Case {
        uid_t owner;
        mode_t mode;
        bool trusted;
    };
    const uid_t me = ::geteuid();
    // An id that is neither root nor the user running the test, even if that user happens to be
    // 4242.
    const uid_t other = me == 4242 ? 4243 : 4242;
    // Write permission for the group (0775) or for others (0757) is enough to refuse, also for
    // root's files, and the sticky bit of 01777 does not make up for it.
    const Case cases[] = {
        {me, 0755, true},     {me, 0700, true},      {0, 0755, true},
        {me, 0775, false},    {me, 0757, false},     {0, 0777, false},
        {other, 0755, false}, {other, 0700, false},  {me, 01777, false},
    };
    for (const auto& c : cases) {
        // The rule reads a filled-in stat record, so no file has to change owner and the test
        // needs no privileges.
        struct stat info{};
        info.st_uid = c.owner;
        info.st_mode = S_IFREG | c.mode;
        EXPECT_EQ(vq::UntrustedReason(info).empty(), c.trusted) << c.owner << " " << std::oct << c.mode;
    }
}

// Two separate functions, told apart by address only; neither is called.
void Decorated(const VQ_Services*) {}
void Plain(const VQ_Services*) {}

TEST(PackageLoader, TheDecoratedEntryNameIsLookedUpFirst)
{
    const auto lookupIn = [](std::map<std::string, void*> exports) {
        // The map is captured by value, since the returned lookup outlives the parameter.
        return [exports](const char* name) -> void* {
            const auto found = exports.find(name);
            return found == exports.end() ? nullptr : found->second;
        };
    };
    void* decorated = reinterpret_cast<void*>(&Decorated);
    void* plain = reinterpret_cast<void*>(&Plain);
    EXPECT_EQ(vq::FindPackageEntry(lookupIn({{"_VQ_ConnectPackage@4", decorated}, {"VQ_ConnectPackage", plain}})),
              &Decorated);
    EXPECT_EQ(vq::FindPackageEntry(lookupIn({{"VQ_ConnectPackage", plain}})), &Plain);
    EXPECT_EQ(vq::FindPackageEntry(lookupIn({{"DllGetClassObject", plain}})), nullptr);
}

} // namespace
