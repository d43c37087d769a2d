// A host of the framework for tests: runs its arguments as commands, in order,
// and prints one line for each:
//
//   start               "start <result>"
//   stop                "stop"
//   create <id>         "create <id> yes|no" (the object is released again)
//   classes             "class <id> <priority> <enabled>" per record, in chain order
//   strings             "string <key> <text>" per string of the chain
//   trace-fill <n>      traces n x's: "trace <result>"
//   folder              "folder <program folder>"
//   loaded <file>       "loaded <file> yes|no": whether the module of the program folder is loaded
//   language <path>     MultiLanguageEngine Load and Apply: "language"
#include "corvista/launcher/class_registry.h"
#include "corvista/launcher/frame.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint32_t Id(const char* text)
{
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        const char* argument = i + 1 < argc ? argv[i + 1] : "";
        if (command == "start") {
            std::printf("start %d\n", VQ_StartFrame() ? 1 : 0);
        } else if (command == "stop") {
            VQ_StopFrame();
            std::printf("stop\n");
        } else if (command == "create") {
            VQ_Object* object = VQ_CreateObject(Id(argument));
            std::printf("create %s %s\n", argument, object ? "yes" : "no");
            if (object)
                VQ_Release(object);
            ++i;
        } else if (command == "classes") {
            for (const VQ_ClassRecord* record = vq::Registry().Head(); record; record = record->next)
                std::printf("class %u %08X %d\n", record->classId, record->priority, record->enabled ? 1 : 0);
        } else if (command == "strings") {
            VQ_TranslatableString* head = nullptr;
            VQ_GetStrings(&head);
            for (VQ_TranslatableString* string = head; string; string = string->next) {
                char key[VQ_STRING_KEY_SIZE];
                string->ops->GetKey(string, key);
                std::printf("string %s %s\n", key, string->ops->GetText(string));
            }
        } else if (command == "trace-fill") {
            const std::string text(std::strtoul(argument, nullptr, 10), 'x');
            std::printf("trace %d\n", VQ_Trace("%s", text.c_str()));
            ++i;
        } else if (command == "folder") {
            std::printf("folder %s\n", VQ_ProgramFolder());
        } else if (command == "loaded") {
            const std::string path = std::string(VQ_ProgramFolder()) + "/" + argument;
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
            std::printf("loaded %s %s\n", argument, handle ? "yes" : "no");
            if (handle)
                ::dlclose(handle);
            ++i;
        } else if (command == "language") {
            auto* engine = reinterpret_cast<VQ_MultiLanguageEngine*>(VQ_CreateObject(VQ_CLASS_MULTI_LANGUAGE));
            if (engine) {
                engine->ops->Load(engine, argument);
                engine->ops->Apply(engine);
                VQ_Release(VQ_AS_OBJECT(engine));
            }
            std::printf("language %s\n", engine ? "yes" : "no");
            ++i;
        } else {
            std::fprintf(stderr, "unknown command %s\n", command.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
