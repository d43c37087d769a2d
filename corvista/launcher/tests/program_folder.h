// Tests of the launcher run copies of programs and packages in a fresh program
// folder per case: the launcher finds its packages beside its resolved
// executable, so a link would lead back to the build folder.
#pragma once

#include "platform/sys/spawn.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvista_test {

// A temporary folder with the program folder "program", a private runtime folder
// for endpoints, a registry store, the packages' record file and the record of
// the program's message boxes, all set in this process's environment
// (XDG_RUNTIME_DIR, NETTLEGARD_REGISTRY, VQ_TEST_RECORD, CORVISTA_RECORD_MESSAGES)
// for the programs it runs; everything is removed again at the end.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::filesystem::path& Dir() const { return program_; }
    const std::filesystem::path& Root() const { return root_; }

    // Copies `file` into the program folder (under `name` when given), mode kept.
    std::filesystem::path Copy(const std::filesystem::path& file, std::string_view name = {});
    // Copies the test package "<name>.so".
    std::filesystem::path AddPackage(std::string_view name);

    // Writes the scripted MainUi's steps and names them in VQ_TEST_SCENARIO.
    void SetScenario(std::string_view steps);

    // Runs the copy of `program` with `arguments` to its end; nullopt when it did
    // not start, was killed or ran out of time.
    std::optional<sys::ProgramResult> Run(std::string_view program, const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // The lines the test packages recorded, in order.
    std::vector<std::string> Record() const;
    // Record lines that contain `text`.
    std::vector<std::string> RecordLines(std::string_view text) const;
    std::filesystem::path RecordPath() const { return root_ / "record.jsonl"; }

    // The message boxes the program showed, one JSON object a line:
    // {"caption":"Corvista","kind":"error","text":"..."}
    std::vector<std::string> Messages() const;
    std::filesystem::path MessagesPath() const { return root_ / "messages.jsonl"; }

private:
    std::filesystem::path root_;
    std::filesystem::path program_;
};

// Waits until a server of `name` takes connections.
bool WaitForEndpoint(std::string_view name, std::chrono::milliseconds timeout);

// corvista-trace, run on a thread of its own with `arguments` until it ends by
// itself (give it --count or --timeout).
class TraceListener {
public:
    explicit TraceListener(std::vector<std::string> arguments);
    ~TraceListener();
    // Whether it is listening, within a few seconds.
    bool Ready() const;
    // Waits for its end; what it printed, or nullopt when it failed.
    std::optional<std::string> Output();

private:
    std::thread thread_;
    std::optional<sys::ProgramResult> result_;
};

} // namespace corvista_test
