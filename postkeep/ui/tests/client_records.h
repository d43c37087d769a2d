// The anti-spam client's identity and account files, for the import tests.
#pragma once

#include "ntg/engine/records/password_scrambling.h"
#include "platform/dataset/table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace postkeep::testing {

// Identities "alice" (password in the stored form), "bob" (a password not in
// that form), "../evil" and "carol" (no password); alice has two accounts, bob one.
// `hostField` spells the host field as the edition does.
inline void WriteClientFiles(const std::filesystem::path& folder, const std::string& hostField)
{
    std::filesystem::create_directories(folder);
    using dataset::FieldDef;
    dataset::Table identities("identities", {FieldDef::AutoInc("id"), FieldDef::String("username", 100),
                                             FieldDef::String("password", 100)});
    dataset::Table accounts("accounts", {FieldDef::AutoInc("id"), FieldDef::Integer("identity"),
                                         FieldDef::String(hostField, 50), FieldDef::Integer("port"),
                                         FieldDef::String("login", 50), FieldDef::String("password", 50)});
    auto identity = [&](const char* name, std::optional<std::string> password) {
        dataset::Record row = identities.NewRecord();
        row.Set("username", name);
        if (password)
            row.Set("password", *password);
        ASSERT_TRUE(identities.Append(row));
    };
    identity("alice", ntg::ScramblePassword("\x03" "alice-pw", "alice", true));
    identity("bob", std::string("plain-pw"));
    identity("../evil", std::nullopt);
    identity("carol", std::nullopt);
    auto account = [&](int owner, const char* host, int port, const char* login, std::string password) {
        dataset::Record row = accounts.NewRecord();
        row.Set("identity", owner);
        row.Set(hostField, host);
        row.Set("port", port);
        row.Set("login", login);
        row.Set("password", password);
        ASSERT_TRUE(accounts.Append(row));
    };
    account(1, "pop.a.example", 110, "a1", ntg::ScramblePassword("\x03" "a1-pw", "a1", true));
    account(2, "pop.b.example", 995, "b1", "b1-clear");
    account(1, "imap.a.example", 143, "a2", ntg::ScramblePassword("\x03" "a2-pw", "a2", true));
    ASSERT_TRUE(identities.SaveToFile(folder / "identities.dat"));
    ASSERT_TRUE(accounts.SaveToFile(folder / "accounts.dat"));
}

} // namespace postkeep::testing
