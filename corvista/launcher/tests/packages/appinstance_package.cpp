// Test package: the appinstance engine (class 26658590). The first instance
// holds the endpoint "corvista-instance" and records every message a second
// start sends it; every call is recorded too.
#include "corvista/launcher/tests/packages/record.h"
#include "corvista/launcher/vq_abi.h"
#include "corvista/launcher/vq_object.h"
#include "platform/sys/endpoint.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr const char* kInstanceEndpoint = "corvista-instance";

const VQ_Services* services = nullptr;

class AppInstance {
public:
    VQ_AppInstance abi;
    std::uint32_t refs = 0;

    AppInstance();
    ~AppInstance()
    {
        StopServing();
        vqtest::Event("AppInstance", "Destroy");
    }

    bool Init()
    {
        vqtest::Event("AppInstance", "Init");
        return true;
    }

    bool IsFirstInstance()
    {
        std::string error;
        server_ = sys::EndpointServer::Open(kInstanceEndpoint, &error);
        if (server_)
            serving_ = std::thread([this] { Serve(); });
        vqtest::Event("AppInstance", "IsFirstInstance").Truth("result", server_ != nullptr);
        return server_ != nullptr;
    }

    void SetMainHandle(std::uintptr_t handle)
    {
        vqtest::Event("AppInstance", "SetMainHandle").Number("handle", static_cast<std::int64_t>(handle));
    }

    std::uintptr_t FindFirstInstance()
    {
        const bool found = sys::EndpointExists(kInstanceEndpoint);
        vqtest::Event("AppInstance", "FindFirstInstance").Truth("found", found);
        return found ? reinterpret_cast<std::uintptr_t>(kInstanceEndpoint) : 0;
    }

    void Startup() { vqtest::Event("AppInstance", "Startup"); }

    void Shutdown()
    {
        StopServing();
        vqtest::Event("AppInstance", "Shutdown");
    }

    void EndSecondInstance() { vqtest::Event("AppInstance", "EndSecondInstance"); }

private:
    // The first instance's window: what a second start sends arrives here.
    void Serve()
    {
        while (!stop_)
            server_->Wait(std::chrono::milliseconds(50), [](const sys::EndpointMessage& message) {
                vqtest::Event("AppInstance", "Received")
                    .Number("message", message.message)
                    .Number("wParam", static_cast<std::int64_t>(message.wParam))
                    .Number("lParam", message.lParam)
                    .Text("data", message.data);
                return 1;
            });
    }

    void StopServing()
    {
        stop_ = true;
        if (serving_.joinable())
            serving_.join();
        server_.reset();
    }

    std::unique_ptr<sys::EndpointServer> server_;
    std::thread serving_;
    std::atomic<bool> stop_ = false;
};

using Convention = vq::SingleInstance<AppInstance>;

AppInstance* From(VQ_AppInstance* self)
{
    return vq::Self<AppInstance>(self);
}

const VQ_AppInstanceOps kOps = {
    Convention::kHead,
    [](VQ_AppInstance* self) -> VQ_Bool { return From(self)->IsFirstInstance(); },
    [](VQ_AppInstance* self, std::uintptr_t handle) { From(self)->SetMainHandle(handle); },
    [](VQ_AppInstance* self) { return From(self)->FindFirstInstance(); },
    [](VQ_AppInstance* self) { From(self)->Startup(); },
    [](VQ_AppInstance* self) { From(self)->Shutdown(); },
    [](VQ_AppInstance* self) { From(self)->EndSecondInstance(); },
};

AppInstance::AppInstance() : abi{&kOps} {}

VQ_ClassRecord record = {nullptr, nullptr, nullptr, &Convention::Create, 0x1000, VQ_CLASS_APP_INSTANCE, 0};

} // namespace

extern "C" __attribute__((visibility("default"))) void VQ_ConnectPackage(const VQ_Services* table)
{
    services = table;
    services->RegisterClass(&record);
}
