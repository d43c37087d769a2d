// Fuzz entry point for what a mail program sends the local POP3 server: the
// input, as command lines, in one session against a mailbox of two messages
// (user "ann", password "pw"), then QUIT. Whatever comes, the server answers
// with its greeting first, never crashes and ends the session by itself.
#include "platform/net/tcp_client.h"
#include "postkeep/logger.h"
#include "postkeep/mailbox.h"
#include "postkeep/pop3_server.h"
#include "postkeep/users.h"

#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Setup {
public:
    Setup()
    {
        std::string pattern = (fs::temp_directory_path() / "pop3-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root_ = pattern;
        folder_ = root_ / "ann";
        fs::create_directories(folder_);
        postkeep::TLocalUser user;
        user.SetLogin("ann");
        user.SetPassword("pw");
        user.Box.SetFolder(folder_.string());
        if (!postkeep::SaveUsersFile(root_ / "users.qmd", {user}))
            std::abort();
        log_ = std::make_unique<postkeep::TLogger>(root_ / "Logs", 1u << 20);
        users_ = std::make_unique<postkeep::UserStore>(root_ / "users.qmd");
        users_->Load();
        postkeep::Pop3Limits limits;
        limits.Net.IdleTimeout = 2s;
        limits.LockTimeout = 50ms;
        server_ = std::make_unique<postkeep::TPOP3Server>(*users_, *log_, limits);
        server_->SetBinding("127.0.0.1", 0);
        if (!server_->SetActive(true))
            std::abort();
    }
    ~Setup()
    {
        server_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The two messages, as at the start, whatever the last session deleted.
    void Refill() const
    {
        std::ofstream(folder_ / "qm0000000001.msg", std::ios::binary)
            << "Subject: one\r\n\r\nFirst\r\n..dot\r\n";
        std::ofstream(folder_ / "qm0000000002.msg", std::ios::binary) << "Subject: two\r\n\r\nSecond\r\n";
    }

    int Port() const { return server_->Port(); }

private:
    fs::path root_;
    fs::path folder_;
    std::unique_ptr<postkeep::TLogger> log_;
    std::unique_ptr<postkeep::UserStore> users_;
    std::unique_ptr<postkeep::TPOP3Server> server_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    setup.Refill();
    net::TcpClient client;
    client.SetTimeout(10s);
    if (!client.Connect("127.0.0.1", std::to_string(setup.Port())))
        std::abort();
    std::string input(reinterpret_cast<const char*>(data), size);
    input += "\r\nQUIT\r\n";
    client.Send(input); // the server may close early (a wrong password ends the session)
    std::string reply;
    client.ReadUntilClose(reply);
    if (client.LastError() == net::Error::Timeout || !reply.starts_with("+OK Quill Mere v0.1b Ready\r\n"))
        std::abort();
    return 0;
}
