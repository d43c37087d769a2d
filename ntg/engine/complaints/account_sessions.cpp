#include "ntg/engine/complaints/account_sessions.h"

#include "ntg/engine/mailbox/mailbox_session.h"
#include "ntg/engine/records/password_scrambling.h"
#include "platform/dataset/table.h"
#include "platform/mime/mime.h"
#include "platform/net/smtp_client.h"
#include "platform/text/text.h"

namespace ntg {

void ConfigureSession(MailboxSession& session, const dataset::Record& account) {
    session.Host = account["host"].AsText();
    session.Port = std::to_string(account["port"].AsInteger());
    session.AuthType = MailboxAuth::UserPass;
    session.Username = account["login"].AsText();
    session.Password = ClearPassword(account["password"].TextView(), session.Username);
}

bool OpenAccountSmtp(net::SmtpClient& smtp, const dataset::Record& account, const EditionPolicy& policy) {
    const std::string host = text::Trim(account["smtp_host"].TextView());
    const std::string port = std::to_string(account["smtp_host_port"].AsInteger());
    if (!smtp.Connect(host, port) || !smtp.Hello(net::SmtpClient::LocalHostName())) return false;
    if (!policy.SmtpAuthentication() || !account["SMTPAuth"].AsBoolean()) return true;
    const std::string user = account["SMTPUsername"].AsText();
    const std::string password = ClearPassword(account["SMTPPassword"].TextView(), user);
    if (user.empty() && password.empty()) return true;
    return smtp.Authenticate(user, password);
}

std::optional<std::string> RetrieveMessage(MailboxSession& session, const MessageLocator& locate,
                                           std::int64_t accountId, int number) {
    const std::optional<int> current = locate ? locate(session, accountId, number) : std::optional<int>(number);
    if (!current || !session.Retr(*current)) return std::nullopt;
    return mime::JoinLines(session.FullResult, true);
}

} // namespace ntg
