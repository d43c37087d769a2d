// A collector's data folders with users and stored mail, for the POP3 server's tests.
#pragma once

#include "postkeep/logger.h"
#include "postkeep/mailbox.h"
#include "postkeep/tests/test_support.h"
#include "postkeep/users.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace postkeep::testing {

// Users in "<root>/users.qmd", each with a mail folder "<root>/MailDB/<login>".
class MailData {
public:
    explicit MailData(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path UsersFile() const { return root_ / "users.qmd"; }
    std::filesystem::path Folder(const std::string& login) const { return root_ / "MailDB" / login; }

    void AddUser(const std::string& login, const std::string& password)
    {
        std::filesystem::create_directories(Folder(login));
        TLocalUser user;
        user.SetLogin(login);
        user.SetPassword(password);
        user.Box.SetFolder(Folder(login).string());
        users_.push_back(user);
        std::string error;
        ASSERT_TRUE(SaveUsersFile(UsersFile(), users_, {}, &error)) << error;
    }

    // Stores a message as the collector does; returns its file name.
    std::string Store(const std::string& login, const std::string& text)
    {
        std::string error;
        const auto name = TMailBox(Folder(login).string(), false).StoreMessage(text, false, &error);
        EXPECT_TRUE(name) << error;
        return name.value_or("");
    }

    // The message files of a user's folder in storing order.
    std::vector<std::string> Files(const std::string& login) const
    {
        std::vector<std::string> names;
        for (const auto& item : ListMessageFiles(Folder(login)).Items)
            names.push_back(item.FileName);
        return names;
    }

    std::string Bytes(const std::string& login, const std::string& file) const
    {
        return ReadFile(Folder(login) / file);
    }

private:
    std::filesystem::path root_;
    LocalUsers users_;
};

} // namespace postkeep::testing
