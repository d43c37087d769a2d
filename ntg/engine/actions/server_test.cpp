/*
 * Tries a log-in at an account's mailbox and, if one is given, at its SMTP server, and turns the
 * outcomes into one report text. RunServerTest runs the mailbox part first and the SMTP part
 * whatever the mailbox answered, so one failure does not hide the other. The two helpers return
 * plain success or failure, so the report can tell which server failed but not at which step.
 */
#include "ntg/engine/actions/server_test.h"

#include "ntg/engine/mailbox/session_factory.h"
#include "ntg/engine/settings/translator.h"
#include "platform/net/smtp_client.h"
#include "platform/text/text.h"

namespace ntg {
namespace {

bool MailboxLogsIn(const ServerTest& test, const SessionMaker& sessions) {
    std::unique_ptr<MailboxSession> session = sessions ? sessions(test.protocol) : CreateMailboxAdapter(test.protocol);
    if (!session) return false;
    session->Host = test.host;
    session->Port = test.port;
    session->AuthType = test.auth;
    session->Timeout = test.timeoutMs;
    session->Username = test.user;
    session->Password = test.password;
    // Logout follows only a log-in that succeeded.
    if (!session->Login()) return false;
    session->Logout();
    return true;
}

bool SmtpLogsIn(const ServerTest::Smtp& smtp) {
    net::SmtpClient client;
    client.SetTimeouts(smtp.timeout, smtp.timeout);
    if (!client.Connect(smtp.host, smtp.port) || !client.Hello(net::SmtpClient::LocalHostName())) return false;
    // One of the two is enough: a user name with an empty password is still tried.
    if ((!smtp.user.empty() || !smtp.password.empty()) && !client.Authenticate(smtp.user, smtp.password))
        return false;
    // A sender command shows the server takes mail from us; its answer does not count.
    client.MailFrom("user");
    client.Quit();
    return true;
}

} // namespace

ServerTestReport RunServerTest(const ServerTest& test, const Translator& translator, const SessionMaker& sessions) {
    ServerTestReport report;
    report.mailboxOk = MailboxLogsIn(test, sessions);
    report.text = report.mailboxOk ? translator.Translate("POP3_SERVER_OK", "TEST <Proto> SERVER OK")
                                   : translator.Translate("POP3_SERVER_ERR", "TEST <Proto> SERVER ERROR");
    // Replaced after the translation, so a translated text may put the name where its grammar
    // wants it.
    report.text = text::ReplaceAllNoCase(report.text, "<Proto>", test.protocolName);
    if (test.smtp) {
        // Assigned only here; without an SMTP part it stays empty, which differs from false.
        report.smtpOk = SmtpLogsIn(*test.smtp);
        report.text += "\r\n";
        report.text += *report.smtpOk ? translator.Translate("SMTP_SERVER_OK", "TEST SMTP SERVER OK")
                                      : translator.Translate("SMTP_SERVER_ERR", "TEST SMTP SERVER ERR");
    }
    return report;
}

} // namespace ntg
