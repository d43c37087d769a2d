#include "corvista/launcher/program_start.h"

#include "corvista/launcher/frame.h"
#include "platform/com/client.h"
#include "platform/sys/endpoint.h"

namespace vq {

namespace {

template <class T>
T* CreateAs(std::uint32_t classId)
{
    return reinterpret_cast<T*>(VQ_CreateObject(classId));
}

template <class T>
void Release(T* object)
{
    VQ_Release(VQ_AS_OBJECT(object));
}

// Hands the command line and then message 0x541 to the first instance, over one
// connection so that they arrive in this order. A first instance that does not
// answer is given up after the time-out.
void HandOver(const char* window, const std::string& commandLine)
{
    const auto connection = sys::EndpointClient::Connect(window);
    if (!connection)
        return;
    if (!commandLine.empty()) {
        sys::EndpointMessage copy;
        copy.message = VQ_WM_COPYDATA;
        copy.data.assign(commandLine.c_str(), commandLine.size() + 1); // the terminator too
        connection->Send(copy, kHandOverTimeout);
    }
    sys::EndpointMessage wake;
    wake.message = VQ_MSG_SECOND_INSTANCE;
    connection->Send(wake, kHandOverTimeout);
}

} // namespace

std::string JoinCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += ' ';
        if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
            line += argument;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled, and a
        // quote in the argument gets one more.
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

int RunLauncher(StartHost& host, const std::string& commandLine)
{
    if (!VQ_StartFrame()) {
        host.ShowError(kFrameError);
        return 0;
    }
    auto* instance = CreateAs<VQ_AppInstance>(VQ_CLASS_APP_INSTANCE);
    if (!instance) {
        host.ShowError(kAppInstanceError);
        VQ_StopFrame();
        return 0;
    }
    if (!instance->ops->IsFirstInstance(instance)) {
        if (const std::uintptr_t window = instance->ops->FindFirstInstance(instance))
            HandOver(reinterpret_cast<const char*>(window), commandLine);
        // A window cannot raise another program's window here: the first
        // instance brings itself to the front when message 0x541 arrives.
        instance->ops->EndSecondInstance(instance);
        Release(instance);
        VQ_StopFrame();
        return 0;
    }
    auto* language = CreateAs<VQ_MultiLanguageEngine>(VQ_CLASS_MULTI_LANGUAGE);
    if (!language) {
        host.ShowError(kMultiLanguageError);
        // Released before the packages are unloaded, as no object may outlive its code.
        Release(instance);
        VQ_StopFrame();
        return 0;
    }
    language->ops->Load(language, (std::string(VQ_ProgramFolder()) + kLanguageFile).c_str());
    instance->ops->Startup(instance);
    com::CoInitialize();
    if (auto* ui = CreateAs<VQ_MainUi>(VQ_CLASS_MAIN_UI)) {
        const std::uintptr_t handle = ui->ops->Create(ui, host.Icon());
        instance->ops->SetMainHandle(instance, handle);
        ui->ops->Run(ui);
        Release(ui);
    } else {
        host.ShowError(kMainUiError);
    }
    com::CoUninitialize();
    instance->ops->Shutdown(instance);
    Release(language);
    Release(instance);
    VQ_StopFrame();
    return 0;
}

} // namespace vq
