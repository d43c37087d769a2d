// The folders, users and log of a collector under test, and its log lines read back.
#pragma once

#include "ntg/engine/records/connection_list.h"
#include "postkeep/collector.h"
#include "postkeep/logger.h"
#include "postkeep/mailbox.h"
#include "postkeep/tests/test_support.h"
#include "postkeep/users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace postkeep::testing {

// The collector's entries of "<folder>/log.txt", each as its level tag and text
// ("[Info]   Collecting mail...").
inline std::vector<std::string> CollectorLog(const std::filesystem::path& logFolder)
{
    std::vector<std::string> entries;
    std::istringstream log(ReadFile(logFolder / "log.txt"));
    for (std::string line; std::getline(log, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "[" date "] " level "[" thread "] " source text
        const std::size_t level = line.find("] ");
        const std::size_t source = level == std::string::npos ? level : line.find("] ", level + 2 + 9);
        if (source == std::string::npos || line.compare(source + 2, 9, "[MPOP]   ") != 0)
            continue;
        entries.push_back(line.substr(level + 2, 9) + line.substr(source + 2 + 9));
    }
    return entries;
}

// The entries between the first one equal to `from` and the next one equal to `to`, both left out.
inline std::vector<std::string> Between(const std::vector<std::string>& entries, const std::string& from,
                                        const std::string& to)
{
    auto begin = std::find(entries.begin(), entries.end(), from);
    if (begin == entries.end())
        return {};
    ++begin;
    return {begin, std::find(begin, entries.end(), to)};
}

inline TAccount Account(const std::string& server, int port, const std::string& login, const std::string& password,
                        const std::string& connection = "LAN")
{
    TAccount account;
    account.Server = server;
    account.Port = port;
    account.Login = login;
    account.Password = password;
    account.ConnectionName = connection;
    return account;
}

// A collector's world in a temporary folder: the client's folder (filter
// files, "users.qmd", "Logs") at Root(), mail folders in Root()/MailDB, and a
// dial-up list with "LAN" and the phonebook entry "Modem".
class CollectorSetup {
public:
    CollectorSetup() : log_(dir_ / "Logs")
    {
        connections.Add("LAN", ntg::ConnectionKind::Lan);
        connections.Add("Modem");
    }

    const std::filesystem::path& Root() const { return dir_.path(); }
    std::filesystem::path Folder(const std::string& login) const { return dir_.path() / "MailDB" / login; }
    TLogger& Logger() { return log_; }

    TLocalUser& AddUser(const std::string& login, bool saveSpam, std::vector<TAccount> accounts)
    {
        std::filesystem::create_directories(Folder(login));
        TLocalUser user;
        user.SetLogin(login);
        user.SetPassword("local-" + login);
        user.Box.SetFolder(Folder(login).string());
        user.Box.SaveSpam = saveSpam;
        user.Accounts = std::move(accounts);
        users.push_back(std::move(user));
        return users.back();
    }

    // Writes "users.qmd" and loads it into the store the collector reads.
    UserStore& Publish()
    {
        std::string error;
        EXPECT_TRUE(SaveUsersFile(Root() / "users.qmd", users, {}, &error)) << error;
        store_ = std::make_unique<UserStore>(Root() / "users.qmd");
        EXPECT_TRUE(store_->Load(&error)) << error;
        return *store_;
    }

    std::unique_ptr<TMailCollector> Collector(CollectorOptions options = {}, sys::Phonebook* phonebook = nullptr,
                                              CollectorClock* clock = nullptr)
    {
        if (!store_)
            Publish();
        return std::make_unique<TMailCollector>(*store_, connections, phonebook, log_, Root(), options, clock);
    }

    std::vector<std::string> Log() const { return CollectorLog(Root() / "Logs"); }

    // The texts of the messages of a user's folder (or its "Deleted" folder), in storing order.
    std::vector<std::string> Messages(const std::string& login, bool deleted = false) const
    {
        const std::filesystem::path folder = deleted ? Folder(login) / "Deleted" : Folder(login);
        std::vector<std::string> texts;
        for (const auto& item : ListMessageFiles(folder).Items)
            texts.push_back(ReadFile(folder / item.FileName));
        return texts;
    }

    // Files of a user's folders that are neither messages nor counters: what a store left behind.
    std::vector<std::string> Leftovers(const std::string& login) const
    {
        std::vector<std::string> names;
        for (const auto& folder : {Folder(login), Folder(login) / "Deleted"}) {
            std::error_code ec;
            for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (it->is_regular_file() && !name.ends_with(".msg") && name != "counter.qm")
                    names.push_back(name);
            }
        }
        return names;
    }

    LocalUsers users;
    ntg::ConnectionList connections;

private:
    TempDir dir_;
    TLogger log_;
    std::unique_ptr<UserStore> store_;
};

} // namespace postkeep::testing
