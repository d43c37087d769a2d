// Test package: the video window helper (class 6172092), a new object for
// each engine. Its window takes posted messages from any thread (graph events,
// the video window's keys and mouse) and hands them to the engine's callback on
// the window thread. Attach, SetCallback and Notify are recorded; Attach
// refuses when $VQ_TEST_HELPER_ATTACH is "refuse". The other operations are
// never called by the engines and record that they were.
#include "corvista/launcher/tests/packages/record.h"
#include "corvista/launcher/vq_abi.h"
#include "corvista/launcher/vq_object.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdlib>
#include <cstring>

namespace {

// One posted window message.
class MessageEvent : public QEvent {
public:
    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    MessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(Kind()), message(message), wParam(wParam), lParam(lParam)
    {
    }
    const std::uint32_t message;
    const std::uintptr_t wParam;
    const std::intptr_t lParam;
};

// The helper's window: lives on the thread that made the helper, the window thread.
class Window : public QObject {
public:
    VQ_WindowMessageCallback callback = nullptr;
    void* context = nullptr;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != MessageEvent::Kind())
            return QObject::event(event);
        const auto* posted = static_cast<MessageEvent*>(event);
        if (callback)
            callback(posted->message, posted->wParam, posted->lParam, context);
        return true;
    }
};

// What GetNotifyWindow hands out: the posting side of the window.
struct NotifyTarget {
    VQ_NotifyWindow abi;
    Window* window;
};

// From any thread.
void PostOp(VQ_NotifyWindow* self, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    QCoreApplication::postEvent(reinterpret_cast<NotifyTarget*>(self)->window,
                                new MessageEvent(message, wParam, lParam));
}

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

    std::uintptr_t GetNotifyWindow() { return reinterpret_cast<std::uintptr_t>(&target_.abi); }

    void SetCallback(VQ_WindowMessageCallback callback, void* context)
    {
        window_.callback = callback;
        window_.context = context;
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
    Window window_;
    NotifyTarget target_{{&PostOp}, &window_};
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
