// The web-mail session against a fake of the service on loopback: the log-in forms (GET and POST,
// credentials encoded), retry links under an address full of pattern characters, the page limit,
// the welcome count, headers from both page layouts, the delete form at log-out, cookies kept
// apart per session, and the operations the service cannot do.
#include "ntg/engine/mailbox/qex_session.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ntg/engine/mailbox/tests/fake_webmail.h"

namespace ntg {
namespace {

using testing::FakeMessage;
using testing::FakeWebmail;
using testing::FakeWebmailOptions;
using Lines = std::vector<std::string>;

// A user name and password that break a query unless they are encoded.
constexpr const char* kUser = "jo hn&co";
constexpr const char* kPassword = "p&ss=1 +%\xC3\xBC";
constexpr const char* kUserEncoded = "jo+hn%26co";
constexpr const char* kPasswordEncoded = "p%26ss%3D1+%2B%25%C3%BC";

// No test may reach a proxy of the machine it runs on.
class NoProxyEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
            unsetenv(name);
        }
    }
};
const auto* const kNoProxy = ::testing::AddGlobalTestEnvironment(new NoProxyEnvironment);

FakeMessage Message(std::string subject, bool rows = false) {
    return FakeMessage{{{"From", "Ann <ann@example.org>"}, {"Subject", std::move(subject)}}, rows, false};
}

std::vector<FakeMessage> ThreeMessages() { return {Message("one"), Message("two"), Message("three")}; }

std::size_t CountPaths(const FakeWebmail& site, std::string_view needle) {
    std::size_t count = 0;
    for (const auto& request : site.Requests()) {
        count += request.target.find(needle) != std::string::npos;
    }
    return count;
}

class QexSession : public ::testing::Test {
protected:
    void Open(FakeWebmailOptions options = {}, std::vector<FakeMessage> messages = ThreeMessages()) {
        site_ = std::make_unique<FakeWebmail>(std::move(options));
        site_->AddAccount(kUser, kPassword, std::move(messages));
        SetQexServiceUrl(site_->BaseUrl() + "/");
        session_.Username = kUser;
        session_.Password = kPassword;
        session_.Timeout = 5000;
    }
    void TearDown() override { SetQexServiceUrl(""); }

    std::unique_ptr<FakeWebmail> site_;
    TQexSend session_;
};

TEST(QexAttributes, ReadValuesAsTheServiceWritesThem) {
    struct Case {
        const char* tag;
        const char* name;
        const char* value;
    } cases[] = {
        {R"(type="hidden" name="lang" value="en us")", "value", "en+us"},
        {R"(type=hidden name=lang value=en us)", "name", "lang"},
        {R"(type=hidden name=lang value=en us)", "value", "en"},
        {R"(name="open value)", "name", "open+value"},
        {R"(name=last)", "name", "last"},
        {R"(name="")", "name", ""},
        {R"(type="text")", "name", ""},
        {R"(NAME="upper")", "name", ""},
        {R"(username="a" name="b")", "name", "a"},  // the first "name=", wherever it stands
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetAttributeValue(c.tag, c.name), c.value) << c.tag << " / " << c.name;
    }
}

TEST_F(QexSession, SendsTheLogInFormByGetWithEncodedCredentials) {
    Open();
    ASSERT_TRUE(session_.Login()) << session_.ResultString;
    EXPECT_EQ(session_.StatCount, 3);
    const auto requests = site_->Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/4.0 (BRAXELZilla/2.0; Compatible)");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target,
              std::string("/login.dci?username=") + kUserEncoded + "&password=" + kPasswordEncoded + "&lang=en+us%26gb");

    ASSERT_TRUE(session_.Stat());
    EXPECT_EQ(session_.StatSize, 3);
    EXPECT_EQ(session_.ResultString, "+OK 3 3\r\n");
    EXPECT_EQ(session_.FullResult, Lines{"+OK 3 3"});
    ASSERT_TRUE(session_.List(0));
    EXPECT_EQ(session_.FullResult, (Lines{"1 1", "2 1", "3 1", "."}));
    EXPECT_EQ(session_.ResultString, ".");
    EXPECT_TRUE(session_.NoOp());
    EXPECT_TRUE(session_.Uidl(0));
}

TEST_F(QexSession, PostsTheLogInFormWhenItSaysPost) {
    Open({.postForm = true});
    ASSERT_TRUE(session_.Login()) << session_.ResultString;
    const auto requests = site_->Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/login.dci");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].body, std::string("username=") + kUserEncoded + "&password=" + kPasswordEncoded + "&lang=en+us%26gb");
    for (const auto& request : requests) {
        EXPECT_EQ(request.target.find(kPasswordEncoded), std::string::npos) << request.target;
    }
}

TEST_F(QexSession, ReadsTheSingularWelcome) {
    Open({}, {Message("only")});
    ASSERT_TRUE(session_.Login()) << session_.ResultString;
    EXPECT_EQ(session_.StatCount, 1);
    ASSERT_EQ(session_.Messages().size(), 1u);
    EXPECT_EQ(session_.Messages()[0].Url, site_->BaseUrl() + "/mail.dci?id=1&box=inbox&read=1");
}

TEST_F(QexSession, FailsALogInTheServiceRefusesWithoutShowingThePassword) {
    Open();
    session_.Password = "wrong secret";
    EXPECT_FALSE(session_.Login());
    EXPECT_EQ(session_.ResultString.find("secret"), std::string::npos);
    EXPECT_NE(session_.ResultString, "");
}

TEST_F(QexSession, FailsWhenTheWelcomeCountDiffersFromTheLinks) {
    Open({.countOffset = 1});
    EXPECT_FALSE(session_.Login());
    EXPECT_EQ(session_.StatCount, 4);
    EXPECT_EQ(session_.Messages().size(), 3u);
}

TEST_F(QexSession, FollowsTheRetryLinkUnderAnAddressWithPatternCharacters) {
    Open({.prefix = "/qex+mail", .retryFirst = true});
    ASSERT_TRUE(session_.Login()) << session_.ResultString;
    EXPECT_EQ(session_.StatCount, 3);
    EXPECT_EQ(CountPaths(*site_, "/qex+mail/login/0123456789ABCDEF0123456789ABCDEF"), 1u);
    EXPECT_EQ(session_.Messages()[2].Url, site_->BaseUrl() + "/mail.dci?id=3&box=inbox&read=1");
}

TEST_F(QexSession, GivesUpAfterTenLogInPages) {
    Open({.endlessForms = true});
    EXPECT_FALSE(session_.Login());
    EXPECT_EQ(site_->Requests().size(), static_cast<std::size_t>(TQexSend::kMaxLoginPages));
}

TEST_F(QexSession, FailsWhenTheServiceCannotBeReached) {
    Open();
    SetQexServiceUrl("http://127.0.0.1:1");
    EXPECT_FALSE(session_.Login());
    EXPECT_NE(session_.ResultString, "");
    EXPECT_EQ(session_.ResultString.find("127.0.0.1"), std::string::npos) << session_.ResultString;
}

TEST_F(QexSession, ReadsHeadersFromBlockAndRowsOnce) {
    Open({}, {Message("block & <more>"), Message("rows \"quoted\"", true)});
    ASSERT_TRUE(session_.Login());
    site_->ClearRequests();

    ASSERT_TRUE(session_.Top(1, 0));
    const Lines header1{"From: Ann <ann@example.org>", "Subject: block & <more>"};
    Lines withDot = header1;
    withDot.emplace_back(".");
    EXPECT_EQ(session_.FullResult, withDot);
    EXPECT_EQ(session_.ResultString, ".");

    // Retr then has the header at hand, and a bounce would quote these lines.
    ASSERT_TRUE(session_.Retr(1));
    EXPECT_EQ(session_.FullResult, header1);
    EXPECT_EQ(session_.ResultString, "From: Ann <ann@example.org>\r\nSubject: block & <more>");

    ASSERT_TRUE(session_.Top(2, 0));
    EXPECT_EQ(session_.FullResult, (Lines{"From: Ann <ann@example.org>", "Subject: rows \"quoted\"", "."}));
    ASSERT_TRUE(session_.Retr(2));

    // One page and one "keep as new" per message.
    EXPECT_EQ(CountPaths(*site_, "read=1"), 2u);
    EXPECT_EQ(CountPaths(*site_, "keep=1"), 2u);
    EXPECT_EQ(CountPaths(*site_, "id=1&box=inbox&keep=1"), 1u);
}

TEST_F(QexSession, TakesPagesWithoutContentLengthAndInWindows1251) {
    FakeMessage russian{{{"Subject", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}}, false, true};
    Open({.contentLength = false}, {russian});
    ASSERT_TRUE(session_.Login()) << session_.ResultString;
    ASSERT_TRUE(session_.Retr(1));
    EXPECT_EQ(session_.FullResult, Lines{"Subject: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"});
}

TEST_F(QexSession, KeepsAMessageWhosePageDidNotArriveForAnotherTry) {
    Open();
    site_->FailMessagePage(2, 1);
    ASSERT_TRUE(session_.Login());
    EXPECT_FALSE(session_.Top(2, 0));
    EXPECT_FALSE(session_.Messages()[1].Retrieved);
    ASSERT_TRUE(session_.Top(2, 0));
    EXPECT_EQ(session_.FullResult, (Lines{"From: Ann <ann@example.org>", "Subject: two", "."}));
}

TEST_F(QexSession, PostsTheMarkedMessagesAtLogOut) {
    Open();
    ASSERT_TRUE(session_.Login());
    EXPECT_TRUE(session_.Dele(1));
    EXPECT_TRUE(session_.Dele(3));
    EXPECT_FALSE(session_.Dele(0));
    EXPECT_FALSE(session_.Dele(4));
    site_->ClearRequests();
    session_.Logout();

    const auto requests = site_->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/mail.dci?box=inbox&tabs=yes");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/mail.dci");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].body,
              "count=3&box=inbox&list=new+mail&number=0&msg=1&msg=3"
              "&Delete+Selected+Messages.x=10&Delete+Selected+Messages.y=10");
    EXPECT_EQ(requests[2].target, "/mail.dci?logout&langid=1");
    EXPECT_EQ(site_->Remaining(kUser), std::vector<int>{2});
    EXPECT_EQ(session_.StatCount, 0);
    EXPECT_TRUE(session_.Messages().empty());
}

TEST_F(QexSession, PostsNothingWithoutMarks) {
    Open();
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "marks reset" : "no marks");
        ASSERT_TRUE(session_.Login());
        if (reset) {
            ASSERT_TRUE(session_.Dele(2));
            ASSERT_TRUE(session_.Reset());
        }
        site_->ClearRequests();
        session_.Logout();
        const auto requests = site_->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/mail.dci?logout&langid=1");
        EXPECT_EQ(site_->Remaining(kUser), (std::vector<int>{1, 2, 3}));
    }
}

TEST_F(QexSession, RaisesForWhatTheServiceCannotDo) {
    Open();
    ASSERT_TRUE(session_.Login());
    try {
        session_.List(2);
        FAIL() << "List(2) returned";
    } catch (const SessionAssertion& error) {
        EXPECT_STREQ(error.what(), "Supported only \"LIST 0\" or \"LIST\" commands.");
    }
    try {
        session_.Top(1, 5);
        FAIL() << "Top(1, 5) returned";
    } catch (const SessionAssertion& error) {
        EXPECT_STREQ(error.what(), "Supported only \"TOP N 0\" command.");
    }
    EXPECT_FALSE(session_.Retr(0));
    EXPECT_FALSE(session_.Retr(4));
}

TEST_F(QexSession, KeepsEachAccountsCookiesApart) {
    Open();
    site_->AddAccount("other", "pw2", ThreeMessages());
    TQexSend other;
    other.Username = "other";
    other.Password = "pw2";
    ASSERT_TRUE(session_.Login());
    ASSERT_TRUE(other.Login());  // a log-in of another account in the same process

    ASSERT_TRUE(session_.Dele(1));
    session_.Logout();
    EXPECT_EQ(site_->Remaining(kUser), (std::vector<int>{2, 3}));
    EXPECT_EQ(site_->Remaining("other"), (std::vector<int>{1, 2, 3}));

    // A new log-in starts with an empty jar, also after a log-in without log-out.
    other.Username = kUser;
    other.Password = kPassword;
    site_->ClearRequests();
    ASSERT_TRUE(other.Login());
    ASSERT_FALSE(site_->Requests().empty());
    EXPECT_EQ(site_->Requests()[0].Header("Cookie"), "");
    EXPECT_EQ(other.StatCount, 2);
}

}  // namespace
}  // namespace ntg
