// A host program of the web-mail library, as a foreign program uses it: it loads libqex.so with
// dlopen, supplies its own attribute routine, drives a session against the fake web-mail site,
// catches the session's assertion by type, frees sessions through the interface and unloads.
// It links nothing of the engine: all it knows is the public header.
#include "qex/qex.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "ntg/engine/mailbox/tests/fake_webmail.h"

namespace {

using ntg::testing::FakeMessage;
using ntg::testing::FakeWebmail;
using Lines = std::vector<std::string>;

// The host's own attribute reader: what the library's contract asks for.
std::string ReadAttribute(const std::string& tag, const std::string& name) {
    const auto at = tag.find(name + "=");
    if (at == std::string::npos) {
        return {};
    }
    std::string value = tag.substr(at + name.size() + 1);
    if (value.starts_with('"')) {
        value = value.substr(1, value.find('"', 1) - 1);
    } else {
        value = value.substr(0, value.find(' '));
    }
    for (char& c : value) {
        c = c == ' ' ? '+' : c;
    }
    return value;
}

// Which routine was asked for which attribute.
std::mutex callsMutex;
std::vector<std::string> firstCalls;
std::vector<std::string> secondCalls;

std::string FirstRoutine(const std::string& tag, const std::string& name) {
    std::lock_guard lock(callsMutex);
    firstCalls.push_back(name);
    return ReadAttribute(tag, name);
}

std::string SecondRoutine(const std::string& tag, const std::string& name) {
    std::lock_guard lock(callsMutex);
    secondCalls.push_back(name);
    return ReadAttribute(tag, name);
}

bool Has(const std::vector<std::string>& calls, const std::string& name) {
    return std::find(calls.begin(), calls.end(), name) != calls.end();
}

TEST(QexLibrary, ServesAHostThatLoadsItAtRunTime) {
    for (const char* name : {"http_proxy", "all_proxy"}) {
        unsetenv(name);
    }
    FakeWebmail site;
    site.AddAccount("host user", "host pass", {FakeMessage{{{"Subject", "first"}}, false, false},
                                              FakeMessage{{{"Subject", "second"}}, true, false},
                                              FakeMessage{{{"Subject", "third"}}, false, false}});
    setenv("QEX_SERVICE_URL", site.BaseUrl().c_str(), 1);

    void* library = dlopen(QEX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto create = reinterpret_cast<CreateQexFunction>(dlsym(library, "CreateQex"));
    ASSERT_NE(create, nullptr) << dlerror();
    // The engine inside stays inside.
    EXPECT_EQ(dlsym(library, "_ZN3ntg16SetQexServiceUrlESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);

    ntg::MailboxSession* session = create(FirstRoutine);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Timeout, 300000);
    session->Username = "host user";
    session->Password = "host pass";
    ASSERT_TRUE(session->Login()) << session->ResultString;
    EXPECT_TRUE(Has(firstCalls, "action"));
    EXPECT_TRUE(Has(firstCalls, "name"));
    EXPECT_TRUE(Has(firstCalls, "value"));

    ASSERT_TRUE(session->Stat());
    EXPECT_EQ(session->StatCount, 3);
    ASSERT_TRUE(session->List(0));
    EXPECT_EQ(session->FullResult, (Lines{"1 1", "2 1", "3 1", "."}));
    ASSERT_TRUE(session->Top(2, 0));
    EXPECT_EQ(session->FullResult, (Lines{"Subject: second", "."}));
    ASSERT_TRUE(session->Retr(2));
    EXPECT_EQ(session->ResultString, "Subject: second");

    try {
        session->List(2);
        ADD_FAILURE() << "List(2) returned";
    } catch (const ntg::SessionAssertion& error) {
        EXPECT_STREQ(error.what(), "Supported only \"LIST 0\" or \"LIST\" commands.");
    }
    try {
        session->Top(1, 3);
        ADD_FAILURE() << "Top(1, 3) returned";
    } catch (const ntg::SessionAssertion& error) {
        EXPECT_STREQ(error.what(), "Supported only \"TOP N 0\" command.");
    }

    // A second CreateQex replaces the routine for the first session too.
    ntg::MailboxSession* second = create(SecondRoutine);
    ASSERT_NE(second, nullptr);
    const std::size_t firstBefore = firstCalls.size();
    ASSERT_TRUE(session->Dele(2));
    session->Logout();
    EXPECT_EQ(firstCalls.size(), firstBefore);
    for (const char* name : {"count", "number", "box", "list"}) {
        EXPECT_TRUE(Has(secondCalls, name)) << name;
    }
    EXPECT_EQ(site.Remaining("host user"), (std::vector<int>{1, 3}));

    delete second;
    delete session;
    EXPECT_EQ(dlclose(library), 0) << dlerror();
    unsetenv("QEX_SERVICE_URL");
}

}  // namespace
