// The installed mail programs: the desktop entries (XDG application folders)
// that call themselves mail clients.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

struct MailClient {
    std::string name;    // the entry's Name
    std::string command; // its Exec line without the field codes (%u, %F...)
};

// $XDG_DATA_HOME/applications (default ~/.local/share/applications), then
// "applications" in each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::filesystem::path> ApplicationFolders();

// Every application entry of `folders` (subfolders included) whose Categories
// hold "Email" or whose MimeType holds "x-scheme-handler/mailto", sorted by name
// without regard to case. An entry found in an earlier folder hides entries of
// the same id in later ones; hidden entries and entries whose TryExec program
// is missing are left out. Unreadable folders and files are skipped.
std::vector<MailClient> InstalledMailClients(const std::vector<std::filesystem::path>& folders = ApplicationFolders());

// Parses one desktop entry; false when it is no mail client to list.
bool ParseMailClientEntry(std::string_view entryText, MailClient& client);

} // namespace sys
