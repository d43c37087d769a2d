/*
 * Builds a throwaway folder holding copies of the programs under test, and steers those programs
 * through environment variables that name files in it. A case copies programs and packages in, may
 * write a scenario, runs a program to its end and then reads back the lines left in the record and
 * message files. The variables belong to the whole process, so two folders alive at once would
 * overwrite each other's. Helpers for servers poll an endpoint or keep a tool running on a second
 * thread.
 */
#include "corvista/launcher/tests/program_folder.h"

#include "corvista/launcher/frame.h"
#include "platform/sys/endpoint.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corvista_test {

ProgramFolder::ProgramFolder()
{
    // Short, so that endpoint paths fit a socket address.
    char pattern[] = "/tmp/corvista-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    program_ = root_ / "program";
    fs::create_directory(program_);
    const fs::path runtime = root_ / "runtime";
    fs::create_directory(runtime);
    // The XDG rules ask for a runtime folder that only its owner can enter, unlike the root above
    // it.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("NETTLEGARD_REGISTRY", (root_ / "registry").c_str(), 1);
    ::setenv("VQ_TEST_RECORD", RecordPath().c_str(), 1);
    ::setenv("CORVISTA_RECORD_MESSAGES", MessagesPath().c_str(), 1);
    ::unsetenv("VQ_TEST_SCENARIO");
}

ProgramFolder::~ProgramFolder()
{
    for (const char* name :
         {"XDG_RUNTIME_DIR", "NETTLEGARD_REGISTRY", "VQ_TEST_RECORD", "VQ_TEST_SCENARIO", "CORVISTA_RECORD_MESSAGES"})
        ::unsetenv(name);
    // With an error code a failed removal cannot throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path ProgramFolder::Copy(const fs::path& file, std::string_view name)
{
    const fs::path target = program_ / (name.empty() ? file.filename() : fs::path(std::string(name)));
    fs::copy_file(file, target, fs::copy_options::overwrite_existing);
    return target;
}

fs::path ProgramFolder::AddPackage(std::string_view name)
{
    return Copy(fs::path(CORVISTA_PACKAGE_DIR) / (std::string(name) + ".so"));
}

void ProgramFolder::SetScenario(std::string_view steps)
{
    const fs::path path = root_ / "scenario.txt";
    // The temporary stream closes at the end of this statement, so the steps are on disk before a
    // program can be started with them.
    std::ofstream(path) << steps;
    ::setenv("VQ_TEST_SCENARIO", path.c_str(), 1);
}

std::optional<sys::ProgramResult> ProgramFolder::Run(std::string_view program, const std::vector<std::string>& arguments,
                                                     std::chrono::milliseconds timeout) const
{
    std::vector<std::string> argv = {(program_ / std::string(program)).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return sys::RunProgram(argv, timeout);
}

namespace {

// A file that does not exist gives no lines, the same as an empty one.
std::vector<std::string> FileLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

std::vector<std::string> ProgramFolder::Record() const
{
    return FileLines(RecordPath());
}

std::vector<std::string> ProgramFolder::Messages() const
{
    return FileLines(MessagesPath());
}

std::vector<std::string> ProgramFolder::RecordLines(std::string_view text) const
{
    std::vector<std::string> lines;
    for (const std::string& line : Record())
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    return lines;
}

bool WaitForEndpoint(std::string_view name, std::chrono::milliseconds timeout)
{
    // The deadline is checked only after a failed attempt, so even a zero timeout tries once.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!sys::EndpointClient::Connect(name)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TraceListener::TraceListener(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), CORVISTA_TRACE_TOOL);
    // The thread takes its own copy of the arguments, because the parameter is gone once the
    // constructor returns. The 60 seconds also bound the joins below.
    thread_ = std::thread([this, arguments] { result_ = sys::RunProgram(arguments, 60s); });
}

TraceListener::~TraceListener()
{
    if (thread_.joinable())
        thread_.join();
}

bool TraceListener::Ready() const
{
    return WaitForEndpoint(vq::kTraceEndpoint, 10s);
}

std::optional<std::string> TraceListener::Output()
{
    if (thread_.joinable())
        thread_.join();
    // The thread writes result_, so it may be read only after the join.
    if (!result_ || result_->exitCode != 0)
        return std::nullopt;
    return result_->output;
}

} // namespace corvista_test
