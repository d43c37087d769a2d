// ntg/ui: what the two halves of the settings window share (settings_form.cpp builds, settings_form_handlers.cpp acts).
#pragma once

#include <iterator>
#include <string_view>

namespace ntg::settings_form {

// One tab of the account page's protocol control, in tab order, with the
// names of its controls (nullptr: the tab has no such control).
struct ProtocolTab {
    const char* tab;
    const char* caption;
    const char* code;      // written to the account's `proto`
    int defaultPort;       // written to `port` for a new account or a user's switch; 0: none
    const char* suffix;    // of the label names
    const char* host;
    const char* hostLabel;
    const char* port;
    const char* smtpServer;
    const char* smtpPort;
    const char* auth;
    const char* settings;
    const char* login;
    const char* password;
    const char* email;
    bool smtpServerEnter;  // entering the SMTP server edit copies the host into an empty SMTP host
    bool help;             // the tab carries the dial-up warning and the SMTP help button
};

inline constexpr ProtocolTab kProtocolTabs[] = {
    {"TabPOP3", "POP3", "POP3", 110, "POP3", "HostEditPOP3", "POP3 Server", "edbPort", "dbeSMTPServerPOP3",
     "edbSMTPPortPOP3", "cbSMTPAuthPOp3", "btnSMTPSettingsPOP3", "LoginEditPOP3", "EditPasswordPOP3", "dbeEmailPOP3",
     true, false},
    {"TabIMAP", "IMAP", "IMAP", 143, "IMAP", "dbeHostEditIMAP", "IMAP Server", "dbePortIMAP", "dbeSMTPServerIMAP",
     "dbeSMTPPortIMAP", "cbSMTPAuthIMAP", "btnSMTPSettingsIMAP", "dbeLoginIMAP", "EditPasswordIMAP", "dbeEmailIMAP",
     true, false},
    {"TabHotmail", "Hotmail", "HOTM", 0, "Hotmail", nullptr, nullptr, nullptr, "dbeSMTPServerHotmail",
     "dbeSMTPPortHotmail", "cbSMTPAuthHotmail", "btnSMTPSettingsHotmail", "dbeLoginHotmail", "EditPasswordHotmail",
     "dbeEmailHotmail", true, false},
    {"TabQex", "Qex", "Qex", 0, "Qex", nullptr, nullptr, nullptr, "dbeSMTPServerQex", "edbSMTPPortQex",
     "cbSMTPAuthQex", "btnSMTPSettingsQex", "LoginEditQex", "EditPasswordQex", "dbeEmailQex", false, true},
};

// The tab of a protocol code; -1 for another code.
inline int ProtocolTabOf(std::string_view code)
{
    for (int tab = 0; tab < static_cast<int>(std::size(kProtocolTabs)); ++tab)
        if (code == kProtocolTabs[tab].code)
            return tab;
    return -1;
}

} // namespace ntg::settings_form
