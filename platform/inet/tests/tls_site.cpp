/*
 * Runs a Python HTTPS server as a child process for the lifetime of one object. The constructor
 * makes a temporary folder, hands it to the script and waits for the first line of the script's
 * output, which becomes the port in the URL. The destructor ends the child, then removes the
 * folder.
 */
#include "platform/inet/tests/tls_site.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

extern char** environ;

namespace inet::testing {

TlsSite::TlsSite() {
    static std::atomic<int> sites{0};
    // The process id and the counter keep test processes and sites within one process apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("inet-tls-" + std::to_string(getpid()) + "-" + std::to_string(sites++));
    std::filesystem::create_directories(folder_);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string script = INET_TESTS_DIR "/tls_site.py";
    const std::string folder = folder_.string();
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(folder.c_str()), nullptr};
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    // Blocks until the child prints its line or exits. The parent's write end has to be closed by
    // now, or the end of the output would never be seen.
    while (failed == 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]);
    if (failed != 0 || line.empty()) {
        throw std::runtime_error("the TLS site did not start");
    }
    url_ = "https://127.0.0.1:" + line;
}

TlsSite::~TlsSite() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaps the child, so that it is gone before its folder is removed.
        waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(folder_);
}

}  // namespace inet::testing
