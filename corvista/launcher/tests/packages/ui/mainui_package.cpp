// Test package: the MUI instance (class 23754277). `Create` answers a handle;
// `Run` plays the scenario file named by $VQ_TEST_SCENARIO, one step a line,
// records what each step saw and returns:
//
//   trace <text>            VQ_Trace("%s", text); records the length it answered
//   create <id>             creates an object of the class and keeps it
//   release <id>            releases the kept object of that class
//   apply-language          MultiLanguageEngine.Apply on the engine of the run
//   texts                   records key and text of every string of the chain
//   wait-record <ms> <text> waits until a line of the record holds the text
//   sleep <ms>              runs the window thread's events for that long
//
// While it waits, the window thread's events run (when the program has an
// application object), so that posted messages reach their windows. Blank
// lines and lines starting with "#" are skipped.
#include "corvista/launcher/tests/packages/record.h"
#include "corvista/launcher/vq_abi.h"
#include "corvista/launcher/vq_object.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

const VQ_Services* services = nullptr;

bool RecordHolds(const std::string& text)
{
    std::ifstream record(vqtest::RecordPath());
    std::string line;
    while (std::getline(record, line))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Lets the window thread's events run for up to `milliseconds`, or sleeps
// without an application object.
void RunEvents(long milliseconds)
{
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

class MainUi {
public:
    VQ_MainUi abi;
    std::uint32_t refs = 0;

    MainUi();
    ~MainUi()
    {
        for (const auto& [id, object] : kept_)
            VQ_Release(object);
        vqtest::Event("MainUi", "Destroy");
    }

    bool Init() { return true; }

    std::uintptr_t Create(const void* icon)
    {
        const auto handle = reinterpret_cast<std::uintptr_t>(this);
        vqtest::Event("MainUi", "Create").Truth("icon", icon != nullptr).Number("handle", static_cast<std::int64_t>(handle));
        return handle;
    }

    void Run()
    {
        vqtest::Event("MainUi", "Run");
        if (const char* scenario = std::getenv("VQ_TEST_SCENARIO")) {
            std::ifstream steps(scenario);
            std::string line;
            while (std::getline(steps, line))
                if (!line.empty() && line[0] != '#')
                    Step(line);
        }
        vqtest::Event("MainUi", "RunEnd");
    }

private:
    void Step(const std::string& line)
    {
        std::istringstream words(line);
        std::string step;
        words >> step;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (step == "trace") {
            vqtest::Event("MainUi", "trace").Number("result", services->Trace("%s", rest.c_str()));
        } else if (step == "create") {
            const auto id = static_cast<std::uint32_t>(std::stoul(rest));
            VQ_Object* object = services->CreateObject(id);
            if (object) {
                if (kept_.count(id))
                    VQ_Release(kept_[id]);
                kept_[id] = object;
            }
            vqtest::Event("MainUi", "create").Number("class", id).Truth("created", object != nullptr);
        } else if (step == "release") {
            const auto id = static_cast<std::uint32_t>(std::stoul(rest));
            const auto kept = kept_.find(id);
            if (kept != kept_.end()) {
                VQ_Release(kept->second);
                kept_.erase(kept);
            }
            vqtest::Event("MainUi", "release").Number("class", id);
        } else if (step == "apply-language") {
            auto* engine = reinterpret_cast<VQ_MultiLanguageEngine*>(services->CreateObject(VQ_CLASS_MULTI_LANGUAGE));
            if (engine) {
                engine->ops->Apply(engine);
                VQ_Release(VQ_AS_OBJECT(engine));
            }
            vqtest::Event("MainUi", "apply-language").Truth("engine", engine != nullptr);
        } else if (step == "texts") {
            VQ_TranslatableString* head = nullptr;
            services->GetStrings(&head);
            for (VQ_TranslatableString* string = head; string; string = string->next) {
                char key[VQ_STRING_KEY_SIZE];
                string->ops->GetKey(string, key);
                vqtest::Event("MainUi", "text").Text("key", key).Text("text", string->ops->GetText(string));
            }
        } else if (step == "wait-record") {
            std::istringstream arguments(rest);
            long milliseconds = 0;
            arguments >> milliseconds;
            std::string text;
            std::getline(arguments >> std::ws, text);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            bool found = RecordHolds(text);
            for (; !found && std::chrono::steady_clock::now() < end; found = RecordHolds(text))
                RunEvents(20);
            vqtest::Event("MainUi", "wait-record").Truth("found", found);
        } else if (step == "sleep") {
            QElapsedTimer timer;
            timer.start();
            for (const long total = std::stol(rest); timer.elapsed() < total;)
                RunEvents(std::min<long>(20, total - timer.elapsed()));
        } else {
            vqtest::Event("MainUi", "unknown-step").Text("line", line);
        }
    }

    std::map<std::uint32_t, VQ_Object*> kept_;
};

using Convention = vq::SingleInstance<MainUi>;

MainUi* From(VQ_MainUi* self)
{
    return vq::Self<MainUi>(self);
}

const VQ_MainUiOps kOps = {
    Convention::kHead,
    [](VQ_MainUi* self, const void* icon) { return From(self)->Create(icon); },
    [](VQ_MainUi* self) { From(self)->Run(); },
};

MainUi::MainUi() : abi{&kOps} {}

VQ_ClassRecord record = {nullptr, nullptr, nullptr, &Convention::Create, 0x1000, VQ_CLASS_MAIN_UI, 0};

} // namespace

extern "C" __attribute__((visibility("default"))) void VQ_ConnectPackage(const VQ_Services* table)
{
    services = table;
    services->RegisterClass(&record);
}
