/*
 * Checks how mail programs are found from desktop entries, in three layers: parsing the text of
 * one entry, merging several folders into one sorted list, and deriving those folders from the
 * environment. The parser cases need no files. The folder test builds a small user and system tree
 * on disk, with the user folder passed first so that its entries win.
 */
#include "platform/sys/mail_clients.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(ParseMailClientEntry, TakesMailClientsOnly)
{
    // The name and command columns count only where listed is true. The first case qualifies by
    // its Email category, the second only by its mailto handler. Field codes such as %u vanish
    // from the command together with their blank, while %% turns into a single %. The third case
    // adds Windows line ends, blanks around the equals sign and \s for a space. EmailTools must
    // not pass for Email, so categories are compared as whole items.
    const struct {
        const char* entry;
        bool listed;
        const char* name;
        const char* command;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Thunderbird\nName[de]=Donnervogel\nExec=thunderbird %u\n"
         "Categories=Network;Email;\n",
         true, "Thunderbird", "thunderbird"},
        {"[Desktop Entry]\nType=Application\nName=Mailer\nExec=mailer --compose %U --x\n"
         "MimeType=text/plain;x-scheme-handler/mailto;\n",
         true, "Mailer", "mailer --compose --x"},
        {"[Desktop Entry]\r\nType = Application\r\nName=Mail\\sTool\r\nExec=\"/opt/mail tool/run\" 100%% %f\r\n"
         "Categories=Email\r\n",
         true, "Mail Tool", "\"/opt/mail tool/run\" 100%"},
        // Not a mail client, not an application, removed, or without a command.
        {"[Desktop Entry]\nType=Application\nName=Editor\nExec=vim\nCategories=Utility;EmailTools;\n", false, "", ""},
        {"[Desktop Entry]\nType=Link\nName=Web mail\nURL=https://mail.example\nCategories=Email;\n", false, "", ""},
        {"[Desktop Entry]\nType=Application\nName=Old\nExec=old\nCategories=Email;\nHidden=true\n", false, "", ""},
        {"[Desktop Entry]\nType=Application\nName=Empty\nExec=%u\nCategories=Email;\n", false, "", ""},
        {"[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nTryExec=/nonexistent/gone\nCategories=Email;\n", false,
         "", ""},
        // Keys of other groups do not count.
        {"[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n[Desktop Action Mail]\nCategories=Email;\n", false,
         "", ""},
    };
    for (const auto& c : cases) {
        // A new client for each case, so that no value can carry over from the one before.
        sys::MailClient client;
        ASSERT_EQ(sys::ParseMailClientEntry(c.entry, client), c.listed) << c.entry;
        if (c.listed) {
            EXPECT_EQ(client.name, c.name);
            EXPECT_EQ(client.command, c.command);
        }
    }
}

TEST(InstalledMailClients, EarlierFoldersHideLaterOnesAndTheListIsSorted)
{
    const fs::path root = fs::temp_directory_path() / ("mail-clients-test-" + std::to_string(::getpid()));
    const fs::path user = root / "user";
    const fs::path system = root / "system";
    fs::create_directories(user);
    fs::create_directories(system / "kde");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before anything reads it. The extra text lands in the same group as the other keys.
    const auto write = [](const fs::path& path, const std::string& name, const std::string& extra = "") {
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << name
                            << "\nCategories=Email;\n"
                            << extra;
    };
    write(system / "zmail.desktop", "zmail");
    // A subfolder becomes part of the id, joined by a hyphen: kde/kmail.desktop is
    // kde-kmail.desktop, the name the user's file below has.
    write(system / "kde" / "kmail.desktop", "KMail");
    write(system / "alpine.desktop", "alpine");
    write(system / "gone.desktop", "gone");
    // Its content would pass as a mail client, so only the file name keeps it off the list.
    write(system / "readme.txt", "notes");
    // The user's own entries take precedence by desktop-file id.
    write(user / "zmail.desktop", "Zmail-custom");
    // A hidden entry is not listed itself and still hides the system's entry with the same id, so
    // "gone" appears nowhere.
    write(user / "gone.desktop", "gone", "Hidden=true\n");
    write(user / "kde-kmail.desktop", "KMail-user");

    const auto clients = sys::InstalledMailClients({user, system, root / "missing"});
    std::vector<std::string> names;
    for (const auto& c : clients)
        names.push_back(c.name);
    // The order ignores case; compared by bytes, the capitals K and Z would come before the a of
    // alpine.
    EXPECT_EQ(names, (std::vector<std::string>{"alpine", "KMail-user", "Zmail-custom"}));
    fs::remove_all(root);
}

TEST(ApplicationFolders, FollowTheXdgVariables)
{
    ::setenv("XDG_DATA_HOME", "/home/u/data", 1);
    ::setenv("XDG_DATA_DIRS", "/a:relative:/b/", 1);
    // The user's folder comes first, in line with its precedence. The item "relative" is dropped
    // because it is no absolute path, and the final slash of /b/ makes no difference.
    EXPECT_EQ(sys::ApplicationFolders(),
              (std::vector<fs::path>{"/home/u/data/applications", "/a/applications", "/b/applications"}));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    ::setenv("HOME", "/home/v", 1);
    // With both variables unset, the first folder is derived from HOME and the other two are fixed
    // defaults.
    EXPECT_EQ(sys::ApplicationFolders(), (std::vector<fs::path>{"/home/v/.local/share/applications",
                                                                "/usr/local/share/applications", "/usr/share/applications"}));
}

} // namespace
