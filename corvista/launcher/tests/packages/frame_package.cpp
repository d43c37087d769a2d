// Test package for the framework: classes of several priorities, one that is
// not available, one without creator, shutdown hooks, two strings, and a
// record of its own unloading.
#include "corvista/launcher/tests/packages/record.h"
#include "corvista/launcher/translatable_string.h"
#include "corvista/launcher/vq_abi.h"
#include "corvista/launcher/vq_object.h"

namespace {

class FrameObject {
public:
    VQ_Object abi;
    FrameObject();
    bool Init() { return true; }
};

using Convention = vq::NewEachTime<FrameObject>;
FrameObject::FrameObject() : abi{&Convention::kHead} {}

template <std::uint32_t ClassId>
void Shutdown()
{
    vqtest::Event("FramePackage", "Shutdown").Number("class", ClassId);
}

VQ_Bool NotAvailable()
{
    return 0;
}

VQ_ClassRecord records[] = {
    {nullptr, nullptr, &Shutdown<7001>, &Convention::Create, 0x90000000u, 7001, 0},
    {nullptr, nullptr, &Shutdown<7002>, &Convention::Create, VQ_PRIORITY_LAUNCHER, 7002, 0},
    {nullptr, &NotAvailable, &Shutdown<7003>, &Convention::Create, 5, 7003, 0},
    {nullptr, nullptr, &Shutdown<7004>, nullptr, 0, 7004, 0},
};

vq::TranslatableString first("Package first");
vq::TranslatableString second("Package second");

struct UnloadWitness {
    ~UnloadWitness() { vqtest::Event("FramePackage", "Unloaded"); }
} witness;

} // namespace

extern "C" __attribute__((visibility("default"))) void VQ_ConnectPackage(const VQ_Services* services)
{
    vqtest::Event("FramePackage", "Connect").Text("folder", services->ProgramFolder());
    for (VQ_ClassRecord& record : records)
        services->RegisterClass(&record);
    vq::TranslatableString* const strings[] = {&first, &second};
    services->AddStrings(vq::LinkStrings(strings, 2));
}
