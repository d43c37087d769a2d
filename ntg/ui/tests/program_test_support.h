// The program's tests share this: a data folder prepared as a user would leave it (an identity
// that logs in by itself, its accounts, black-list entries), written through the engine's own
// data module so the files are exactly what the program reads.
#pragma once

#include "ntg/engine/records/data_module.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace programtest {

struct PreparedAccount {
    std::string description = "Home";
    std::string host = "127.0.0.1";
    int port = 110;
    std::string login = "alice";
    std::string password = "alice pw";
    std::string email = "alice@example.org";
};

// Identity "anna" with automatic log-in, its accounts, the black-list entries.
inline void PrepareDataFolder(const std::filesystem::path& folder, const std::vector<PreparedAccount>& accounts,
                              const std::vector<std::string>& blackList)
{
    ntg::DataModule dm(ntg::DataModuleOptions{folder, "", "", nullptr, nullptr});
    dataset::Record identity = dm.cdsIdentities.NewRecord();
    identity.Set("username", std::string("anna"));
    identity.Set("AutoLogin", true);
    const auto posted = dm.cdsIdentities.Append(std::move(identity));
    if (!posted)
        throw std::runtime_error("identity refused: " + posted.message);
    dm.cdsIdentities.SetCurrent(posted.row);
    for (const PreparedAccount& spec : accounts) {
        dataset::Record row = dm.cdsAccounts.NewRecord();
        row.Set("description", spec.description);
        row.Set("proto", std::string("POP3"));
        row.Set("host", spec.host);
        row.Set("port", spec.port);
        row.Set("login", spec.login);
        row.Set("password", std::string(1, '\x03') + spec.password);
        row.Set("email", spec.email);
        row.Set("smtp_host", spec.host);
        row.Set("smtp_host_port", 25);
        const auto account = dm.cdsAccounts.Append(std::move(row));
        if (!account)
            throw std::runtime_error("account refused: " + account.message);
    }
    for (const std::string& entry : blackList) {
        dataset::Record row = dm.cdsBlackList.NewRecord();
        row.Set("name", entry);
        if (!dm.cdsBlackList.Append(std::move(row)))
            throw std::runtime_error("black-list entry refused");
    }
    const std::vector<std::string> errors = dm.SaveAll();
    if (!errors.empty())
        throw std::runtime_error("cannot save: " + errors.front());
}

} // namespace programtest
