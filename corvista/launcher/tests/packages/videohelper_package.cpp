// Test package: the video window helper (class 6172092), a new object for
// each engine. Attach, SetCallback and Notify are recorded; Attach refuses
// when $VQ_TEST_HELPER_ATTACH is "refuse". The other operations are never
// called by the engines and record that they were.
#include "corvista/launcher/tests/packages/record.h"
#include "corvista/launcher/vq_abi.h"
#include "corvista/launcher/vq_object.h"

#include <cstdlib>
#include <cstring>

namespace {

class VideoWindowHelper {
public:
    VQ_VideoWindowHelper abi;

    VideoWindowHelper();
    ~VideoWindowHelper() { vqtest::Event("VideoWindowHelper", "Destroy"); }

    bool Init() { return true; }

    bool Attach(void* videoWindow)
    {
        const char* mode = std::getenv("VQ_TEST_HELPER_ATTACH");
        const bool accepted = videoWindow && !(mode && std::strcmp(mode, "refuse") == 0);
        vqtest::Event("VideoWindowHelper", "Attach").Truth("window", videoWindow != nullptr).Truth("result", accepted);
        return accepted;
    }

    std::uintptr_t GetNotifyWindow() { return reinterpret_cast<std::uintptr_t>(this); }

    void SetCallback(VQ_WindowMessageCallback callback, void* context)
    {
        callback_ = callback;
        context_ = context;
        vqtest::Event("VideoWindowHelper", "SetCallback").Truth("callback", callback != nullptr);
    }

    void Notify(std::uint32_t code, std::uintptr_t wParam, std::intptr_t lParam)
    {
        vqtest::Event("VideoWindowHelper", "Notify")
            .Number("code", code)
            .Number("wParam", static_cast<std::int64_t>(wParam))
            .Number("lParam", lParam);
    }

private:
    // For the messages of the helper's window, once it has one.
    VQ_WindowMessageCallback callback_ = nullptr;
    void* context_ = nullptr;
};

using Convention = vq::NewEachTime<VideoWindowHelper>;

VideoWindowHelper* From(VQ_VideoWindowHelper* self)
{
    return vq::Self<VideoWindowHelper>(self);
}

template <int Position>
void Unused(VQ_VideoWindowHelper*)
{
    vqtest::Event("VideoWindowHelper", "Unused").Number("position", Position);
}

const VQ_VideoWindowHelperOps kOps = {
    Convention::kHead,
    [](VQ_VideoWindowHelper* self, void* videoWindow) -> VQ_Bool { return From(self)->Attach(videoWindow); },
    &Unused<2>,
    &Unused<3>,
    [](VQ_VideoWindowHelper* self) { return From(self)->GetNotifyWindow(); },
    [](VQ_VideoWindowHelper* self, VQ_WindowMessageCallback callback, void* context) {
        From(self)->SetCallback(callback, context);
    },
    &Unused<6>,
    &Unused<7>,
    &Unused<8>,
    &Unused<9>,
    &Unused<10>,
    [](VQ_VideoWindowHelper* self, std::uint32_t code, std::uintptr_t wParam, std::intptr_t lParam) {
        From(self)->Notify(code, wParam, lParam);
    },
};

VideoWindowHelper::VideoWindowHelper() : abi{&kOps} {}

VQ_ClassRecord record = {nullptr, nullptr, nullptr, &Convention::Create, 0x1000, VQ_CLASS_VIDEO_WINDOW_HELPER, 0};

} // namespace

extern "C" __attribute__((visibility("default"))) void VQ_ConnectPackage(const VQ_Services* services)
{
    services->RegisterClass(&record);
}
