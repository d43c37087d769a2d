/*
 * Ties the class registry, the string chain, the package loader and the trace channel together in
 * one process-wide object, and offers them as plain functions and as a table of pointers for
 * packages. Starting connects the trace first, then registers classes and loads packages, then
 * checks availability; stopping runs the shutdown hooks before any package is unloaded.
 */
#include "corvista/launcher/frame.h"

#include "corvista/launcher/class_registry.h"
#include "corvista/launcher/own_classes.h"
#include "corvista/launcher/package_loader.h"
#include "corvista/launcher/string_chain.h"
#include "platform/sys/endpoint.h"
#include "platform/sys/paths.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

using namespace std::chrono_literals;

namespace {

struct Frame {
    vq::ClassRegistry registry;
    vq::StringChain strings;
    vq::PackageLoader packages;
    // True from the start to the first stop, so a second stop, or one without a start, does
    // nothing.
    bool started = false;
    // Set by the first start for good: a start after a stop would run over the
    // records of packages that are no longer loaded.
    bool startedOnce = false;

    std::mutex traceMutex;
    std::unique_ptr<sys::EndpointClient> trace;
};

// Built on first use, so a service called before VQ_StartFrame already finds a registry and a
// string chain.
Frame& TheFrame()
{
    static Frame frame;
    return frame;
}

// A listener that does not take a line within this time is given up.
constexpr auto kTraceTimeout = 5s;

constexpr VQ_Services kServices = {&VQ_RegisterClass, &VQ_CreateObject, &VQ_Trace,
                                   &VQ_ProgramFolder, &VQ_AddStrings,   &VQ_GetStrings};

void TraceLine(const std::string& line)
{
    // The line goes in as an argument, so a percent sign in it isn't read as a format.
    VQ_Trace("%s", line.c_str());
}

} // namespace

bool VQ_StartFrame()
{
    Frame& frame = TheFrame();
    if (frame.startedOnce)
        return true;
    frame.started = frame.startedOnce = true;
    {
        // The lock must end with this block: VQ_Trace takes the same mutex, which isn't recursive,
        // and the package loader is given TraceLine.
        const std::lock_guard lock(frame.traceMutex);
        frame.trace = sys::EndpointClient::Connect(vq::kTraceEndpoint);
    }
    VQ_ConnectOwnClasses(&kServices);
    frame.packages.LoadAll(VQ_ProgramFolder(), &kServices, &TraceLine);
    // Comes last so that the records of packages are asked too.
    frame.registry.CheckAvailability();
    return true;
}

void VQ_StopFrame()
{
    Frame& frame = TheFrame();
    if (!frame.started)
        return;
    frame.started = false;
    // Hooks, records and strings may lie in package modules, so they are called and forgotten
    // while those are still loaded.
    frame.registry.Shutdown();
    frame.strings.Clear();
    frame.packages.UnloadAll();
}

void VQ_RegisterClass(VQ_ClassRecord* record)
{
    if (!TheFrame().registry.Register(record) && record)
        VQ_Trace("VEDedur: class %u is registered already", record->classId);
}

VQ_Object* VQ_CreateObject(std::uint32_t classId)
{
    return TheFrame().registry.Create(classId);
}

// Returns the bytes of text sent, without the terminator; 0 also means no listener, no format or a
// failed send. The lock is held through the send, so other threads' lines wait.
int VQ_Trace(const char* format, ...)
{
    Frame& frame = TheFrame();
    const std::lock_guard lock(frame.traceMutex);
    if (!frame.trace || !format)
        return 0;
    char text[vq::kTraceLimit + 1];
    va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (formatted < 0)
        return 0;
    // vsnprintf returns the length the whole text would have had: for 5,000 bytes the buffer holds
    // 4,095, and the message is 4,096 bytes with the terminator.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(formatted), vq::kTraceLimit);
    sys::EndpointMessage message;
    message.message = VQ_WM_COPYDATA;
    message.data.assign(text, length + 1); // the terminator travels too
    if (!frame.trace->Send(message, kTraceTimeout)) {
        frame.trace.reset(); // gone or hung: later lines cost nothing
        return 0;
    }
    return static_cast<int>(length);
}

const char* VQ_ProgramFolder()
{
    // Worked out once and kept, so the returned pointer stays valid between calls. Trailing
    // slashes are cut, which turns "/" into an empty string.
    static const std::string folder = [] {
        std::string path = sys::ExecutableFolder().string();
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        return path;
    }();
    return folder.c_str();
}

void VQ_AddStrings(VQ_TranslatableString* first)
{
    if (!TheFrame().strings.Add(first))
        VQ_Trace("VEDedur: a chain of strings that is linked already was not added");
}

void VQ_GetStrings(VQ_TranslatableString** head)
{
    if (head)
        *head = TheFrame().strings.Head();
}

const VQ_Services* VQ_ServicesTable()
{
    return &kServices;
}

namespace vq {

const ClassRegistry& Registry()
{
    return TheFrame().registry;
}

} // namespace vq
