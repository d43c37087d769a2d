#include "ntg/engine/complaints/message_templates.h"
#include "ntg/engine/complaints/messaging.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace ntg {
namespace {

namespace fs = std::filesystem;

class Templates : public ::testing::Test {
protected:
    Templates() { fs::create_directories(dir_); }
    ~Templates() override { fs::remove_all(dir_); }

    std::string Read(const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path dir_ = fs::temp_directory_path() / ("templates_" + std::to_string(::getpid()));
};

TEST_F(Templates, FirstStartWritesTheDefaults) {
    const auto admin = LoadTemplate(dir_ / "admin.txt", true, DefaultAdminTemplate());
    EXPECT_EQ(admin.Subject, "UCE Complaint");
    EXPECT_EQ(Read("admin.txt"),
              "UCE Complaint\r\nOne of your users is sending SPAM. Take \r\nappropriate measures, please.\r\n");

    const auto error = LoadTemplate(dir_ / "error.txt", false, DefaultErrorTemplate());
    ASSERT_EQ(error.Lines.size(), 19u);
    const std::string written = Read("error.txt");
    EXPECT_TRUE(written.starts_with("From: Mail Delivery Subsystem <MAILER-DAEMON@%POP3>\r\nTo: %SPAMER\r\n"));
    EXPECT_TRUE(written.ends_with("\r\n\r\n%MSG\r\n"));
}

TEST_F(Templates, ExistingFilesReplaceTheDefaults) {
    std::ofstream(dir_ / "admin.txt", std::ios::binary) << "Only a subject\r\n";
    const auto admin = LoadTemplate(dir_ / "admin.txt", true, DefaultAdminTemplate());
    EXPECT_EQ(admin.Subject, "Only a subject");
    EXPECT_TRUE(admin.Lines.empty());

    std::ofstream(dir_ / "user.txt", std::ios::binary) << "";
    EXPECT_EQ(LoadTemplate(dir_ / "user.txt", true, DefaultUserTemplate()).Lines, DefaultUserTemplate().Lines)
        << "a file without any line keeps the defaults";

    std::ofstream(dir_ / "error.txt", std::ios::binary) << "\xC6\xE0\xEB\xEE\xE1\xE0 %MSG\n";  // Windows-1251
    EXPECT_EQ(LoadTemplate(dir_ / "error.txt", false, DefaultErrorTemplate()).Lines,
              std::vector<std::string>{"Жалоба %MSG"});
}

TEST(ErrorTemplate, PlaceholdersInOrderAndWithoutCase) {
    ErrorMessageFields fields;
    fields.Pop3Host = "pop.own.example";
    fields.SenderText = "\"Spam King\" < king@spam.example > trailing";
    fields.DateText = "17.12.2026 10:00";
    fields.OwnEmail = "me@own.example";
    fields.Message = "Subject: %POP3 stays\r\n\r\nbody";
    const auto lines = FillErrorTemplate(DefaultErrorTemplate().Lines, fields);
    ASSERT_GE(lines.size(), 21u);
    EXPECT_EQ(lines[0], "From: Mail Delivery Subsystem <MAILER-DAEMON@pop.own.example>");
    EXPECT_EQ(lines[1], "To: king@spam.example");
    EXPECT_EQ(lines[5], "The original message was received at 17.12.2026 10:00");
    EXPECT_EQ(lines[12], ">>> RCPT To:<me@own.example>");
    // %MSG comes last, so placeholders inside the quoted message stay as they are.
    EXPECT_EQ(lines[18], "Subject: %POP3 stays");
    EXPECT_EQ(lines.back(), "body");

    EXPECT_EQ(FillErrorTemplate({"%msg|%Pop3|%eMaIl"}, fields)[0], "Subject: %POP3 stays");
    EXPECT_EQ(FillErrorTemplate({"x %pop3 y %Email"}, fields)[0], "x pop.own.example y me@own.example");
}

TEST(ErrorTemplate, OutsideValuesStayOnTheirLineAndTheMessageKeepsItsLines) {
    // Decoded encoded words can carry CR LF: none of the four header values may add a line.
    ErrorMessageFields fields;
    fields.Pop3Host = "pop.own.example\r\nBcc: a@x.example";
    fields.SenderText = "King <king@spam.example\r\nBcc: b@x.example>";
    fields.DateText = "today\nBcc: c@x.example";
    fields.OwnEmail = "me@own.example\rBcc: d@x.example";
    fields.Message = "Subject: quoted\r\n\r\nbody";
    const auto lines = FillErrorTemplate({"From: %POP3", "To: %SPAMER", "Date: %DATETIME", "X: %EMAIL", "", "%MSG"}, fields);
    EXPECT_EQ(lines, (std::vector<std::string>{"From: pop.own.example  Bcc: a@x.example",
                                               "To: king@spam.example  Bcc: b@x.example", "Date: today Bcc: c@x.example",
                                               "X: me@own.example Bcc: d@x.example", "", "Subject: quoted", "", "body"}));
}

TEST(ErrorTemplate, SenderAddressRule) {
    EXPECT_EQ(SenderAddress("Name <a@b.example>"), "a@b.example");
    EXPECT_EQ(SenderAddress(" a@b.example "), "a@b.example");
    EXPECT_EQ(SenderAddress("a@b.example> x"), "a@b.example");
    EXPECT_EQ(SenderAddress(""), "");
}

TEST(Messaging, DecodedHeaderAndLastTextBody) {
    const std::vector<std::string> raw = {"Subject: =?koi8-r?B?8NLJ18XU?=", "Content-Type: text/plain; charset=koi8-r",
                                          "", "\xF0\xD2\xC9\xD7\xC5\xD4"};
    EXPECT_EQ(TMessaging::DecodedHeaderLines(raw)[0], "Subject: Привет");
    EXPECT_EQ(TMessaging::DecodedTextBody(mime::ParseMessage(raw)), "Привет");
}

}  // namespace
}  // namespace ntg
