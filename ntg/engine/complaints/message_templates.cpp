#include "ntg/engine/complaints/message_templates.h"

#include "platform/mime/mime.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

namespace ntg {

MessageTemplate DefaultAdminTemplate() {
    return {"UCE Complaint", {"One of your users is sending SPAM. Take ", "appropriate measures, please."}};
}

MessageTemplate DefaultUserTemplate() {
    return {"UCE Complaint",
            {"You have sent the attached unsolicited e-mail to my", "e-mail account.", "",
             "I do not wish to receive such messages in the ", "future.",
             "Please remove my name from your lists immediately."}};
}

MessageTemplate DefaultErrorTemplate() {
    return {"",
            {"From: Mail Delivery Subsystem <MAILER-DAEMON@%POP3>",
             "To: %SPAMER",
             "Subject: Returned mail: User unknown",
             "",
             "",
             "The original message was received at %DATETIME",
             "",
             "   ----- The following addresses had permanent fatal errors -----",
             "<%EMAIL>",
             "",
             "   ----- Transcript of session follows -----",
             "... while talking to %POP3:",
             ">>> RCPT To:<%EMAIL>",
             "<<< 550 <%EMAIL>... User unknown",
             "550 <%EMAIL>... User unknown",
             "",
             "--- Below this line is a copy of the message.",
             "",
             "%MSG"}};
}

MessageTemplate LoadTemplate(const std::filesystem::path& file, bool hasSubject, const MessageTemplate& defaults) {
    if (const auto content = text::ReadTextFile(file)) {
        std::vector<std::string> lines = mime::SplitLines(*content);
        if (lines.empty()) {
            return defaults;
        }
        MessageTemplate loaded;
        if (hasSubject) {
            loaded.Subject = lines.front();
            lines.erase(lines.begin());
        }
        loaded.Lines = std::move(lines);
        return loaded;
    }
    std::string content;
    if (hasSubject) {
        content += defaults.Subject + "\r\n";
    }
    for (const auto& line : defaults.Lines) {
        content += line + "\r\n";
    }
    sys::AtomicWriteFile(file, content);  // a template that cannot be written still works from the defaults
    return defaults;
}

std::string SingleLine(std::string_view value) {
    std::string line(value);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

std::string SenderAddress(std::string_view fromText) {
    const std::size_t open = fromText.find('<');
    std::string_view address = open == std::string_view::npos ? fromText : fromText.substr(open + 1);
    address = address.substr(0, address.find('>'));
    return text::Trim(address);
}

std::vector<std::string> FillErrorTemplate(const std::vector<std::string>& templateLines,
                                           const ErrorMessageFields& fields) {
    std::string message;
    for (std::size_t i = 0; i < templateLines.size(); ++i) {
        if (i > 0) {
            message += "\r\n";
        }
        message += templateLines[i];
    }
    message = text::ReplaceAllNoCase(message, "%POP3", SingleLine(fields.Pop3Host));
    message = text::ReplaceAllNoCase(message, "%SPAMER", SingleLine(SenderAddress(fields.SenderText)));
    message = text::ReplaceAllNoCase(message, "%DATETIME", SingleLine(fields.DateText));
    message = text::ReplaceAllNoCase(message, "%EMAIL", SingleLine(fields.OwnEmail));
    message = text::ReplaceAllNoCase(message, "%MSG", fields.Message);
    return mime::SplitLines(message);
}

}  // namespace ntg
