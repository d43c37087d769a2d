// Starting other programs. Never through a shell: a command line is split into
// words first, and the words become the new program's argument vector, so text
// taken from settings cannot run a second command.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Splits a command line into words as a shell would: quotes, backslashes,
// $VAR and ${VAR} from the environment, ~ and file-name patterns. It never runs
// anything: command substitution ($(...), `...`) and shell operators (| & ; < >
// ( ) { } and line breaks outside quotes) are refused. nullopt (with `error`
// set) when the line is refused, unbalanced or holds no word.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view commandLine,
                                                         std::string* error = nullptr);

// Where `program` would be found when started: itself when it holds a "/",
// else the first executable file of that name in PATH. nullopt when none is.
std::optional<std::filesystem::path> FindProgram(std::string_view program);

// Starts argv[0] (looked up in PATH when it holds no "/") with `argv` in a
// session of its own and does not wait for it; the child is reaped in the
// background when it ends. Returns its process id, or nullopt when it could
// not be started (missing program, no permission...).
std::optional<pid_t> StartProgram(const std::vector<std::string>& argv, std::string* error = nullptr);

// SplitCommandLine, then StartProgram.
std::optional<pid_t> StartCommandLine(std::string_view commandLine, std::string* error = nullptr);

struct ProgramResult {
    int exitCode = 0;     // 0..255
    std::string output;   // everything the program wrote to its standard output
    std::string errors;   // and to its standard error (at most 64 KiB kept)
};

// Runs a program to its end (PATH look-up as StartProgram) with standard input
// from /dev/null. A program still running after `timeout` is killed. nullopt
// when it could not be started, was killed by a signal or ran out of time.
std::optional<ProgramResult> RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                        std::string* error = nullptr);

// Runs a program (PATH look-up as StartProgram) with this process's standard input, output and
// error, and waits for its end however long it takes: for tools the user works with, such as a
// window of its own. Its exit code (0..255); nullopt when it could not be started or was ended
// by a signal.
std::optional<int> RunProgramToEnd(const std::vector<std::string>& argv, std::string* error = nullptr);

} // namespace sys
