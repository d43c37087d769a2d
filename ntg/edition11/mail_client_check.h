// Edition 1.1's refusal to work while any installed mail client runs: a
// client that fetches the same mailboxes would race the check and the
// deletions. The installed clients are the desktop entries that call
// themselves mail clients; a client runs when a process has the executable
// its entry's command names.
#pragma once

#include "platform/sys/mail_clients.h"
#include "platform/sys/processes.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

class Prompter;
class Translator;

namespace edition11 {

// The file name of the executable a command starts. A Windows path with a
// drive letter ("C:\Program Files\Mail\client.exe", as a Wine entry has it)
// gives the text after its last "\"; otherwise the base name of the command's
// first word (which may be in double quotes).
std::string ExeNameOfCommand(std::string_view command);

// Whether one of `processes` runs the executable of `command`, without regard to case.
bool IsExeRunning(std::string_view command, const std::vector<sys::ProcessInfo>& processes);

// The name of the first of `clients` whose program runs; empty when none.
std::string FindRunningMailClient(const std::vector<sys::MailClient>& clients,
                                  const std::vector<sys::ProcessInfo>& processes);

// "CloseEmailClientMessage" with its first "<%client>" replaced by the name.
std::string MailClientRefusal(const Translator& translator, std::string_view clientName);

// True, after an error box naming the client ("Error receiving mail"), while
// an installed mail client of `folders` runs; callers then start nothing.
bool MailClientRunning(const Translator& translator, Prompter& prompter,
                       const std::vector<std::filesystem::path>& folders = sys::ApplicationFolders());

} // namespace edition11
} // namespace ntg
