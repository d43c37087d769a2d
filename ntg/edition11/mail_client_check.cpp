/*
 * Finds out whether an installed mail client is running and, if so, tells the user to close it.
 * MailClientRunning gets the installed clients, FindRunningMailClient compares them with the
 * process list, and ExeNameOfCommand reduces a client's start command to the file name that is
 * compared.
 */
#include "ntg/edition11/mail_client_check.h"

#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/translator.h"
#include "platform/text/text.h"

#include <cctype>

namespace ntg::edition11 {
namespace {

// Space is allowed so that "C:\Program Files" stays whole; a quote or "/" ends the path. The cast
// is needed because isalnum is undefined for negative char values.
bool IsPathCharacter(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '\\' || c == '~' || c == '.' || c == ' ' || c == '!' || c == '-' || c == '_';
}

// The first drive-letter path in the command: a letter, ":", then path characters.
std::string_view DrivePath(std::string_view command) {
    // Written as i + 1 < size so that an empty command doesn't wrap the unsigned size.
    for (std::size_t i = 0; i + 1 < command.size(); ++i) {
        if (!std::isalpha(static_cast<unsigned char>(command[i])) || command[i + 1] != ':') continue;
        std::size_t end = i + 2;
        while (end < command.size() && IsPathCharacter(command[end])) ++end;
        return command.substr(i, end - i);
    }
    return {};
}

std::string_view FirstWord(std::string_view command) {
    while (!command.empty() && command.front() == ' ') command.remove_prefix(1);
    if (!command.empty() && command.front() == '"') {
        command.remove_prefix(1);
        // Without a closing quote, find gives npos and the whole rest is taken; the search for a
        // space below works the same way.
        return command.substr(0, command.find('"'));
    }
    return command.substr(0, command.find(' '));
}

} // namespace

std::string ExeNameOfCommand(std::string_view command) {
    const std::string_view drivePath = DrivePath(command);
    // "wine C:\Program Files\Mail\client.exe /x" yields the path up to "/" and, after trimming,
    // "client.exe". The backslash test matters for "client mailto:%u", where "o:" looks like a
    // drive but holds no path, so the first word "client" is used.
    if (const auto slash = drivePath.rfind('\\'); slash != std::string_view::npos)
        return std::string(text::Trim(drivePath.substr(slash + 1)));
    const std::string_view word = FirstWord(command);
    // "/usr/bin/client -compose" gives "client"; a word without "/" is used whole.
    const auto slash = word.rfind('/');
    return std::string(slash == std::string_view::npos ? word : word.substr(slash + 1));
}

bool IsExeRunning(std::string_view command, const std::vector<sys::ProcessInfo>& processes) {
    const std::string exe = ExeNameOfCommand(command);
    // An empty command, or one whose first word ends in "/", names no executable and counts as not
    // running.
    if (exe.empty()) return false;
    for (const auto& process : processes)
        if (sys::ProcessHasName(process, exe)) return true;
    return false;
}

std::string FindRunningMailClient(const std::vector<sys::MailClient>& clients,
                                  const std::vector<sys::ProcessInfo>& processes) {
    // When several clients run, the order of the list decides which one is named.
    for (const auto& client : clients)
        if (IsExeRunning(client.command, processes)) return client.name;
    return {};
}

std::string MailClientRefusal(const Translator& translator, std::string_view clientName) {
    std::string message = translator.Translate("CloseEmailClientMessage",
                                               "Please close <%client> email client before using this program");
    constexpr std::string_view placeholder = "<%client>";
    if (const auto at = message.find(placeholder); at != std::string::npos)
        message.replace(at, placeholder.size(), clientName);
    return message;
}

bool MailClientRunning(const Translator& translator, Prompter& prompter,
                       const std::vector<std::filesystem::path>& folders) {
    const std::vector<sys::MailClient> clients = sys::InstalledMailClients(folders);
    // Without installed clients the processes aren't listed at all.
    if (clients.empty()) return false;
    const std::string name = FindRunningMailClient(clients, sys::ListProcesses());
    if (name.empty()) return false;
    prompter.Error(MailClientRefusal(translator, name),
                   translator.Translate("CloseEmailClientMessage.Caption", "Error receiving mail"));
    return true;
}

} // namespace ntg::edition11
