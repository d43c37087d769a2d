// Postkeep, the mail collector: fetches the mail of every local user's remote
// POP3 accounts, keeps what the anti-spam client's rules let through, and
// serves it to the users' mail programs from its own POP3 server. Lives mostly
// as an icon in the notification area ("postkeep /tray").
#include "ntg/ui/translation.h"
#include "platform/sys/paths.h"
#include "platform/ui/termination.h"
#include "postkeep/app.h"
#include "postkeep/ui/main_form.h"

#include <signal.h>

#include <QApplication>
#include <QMessageBox>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Past a file-size limit a write is to fail like a full disk, not to end the program.
    signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationName(QStringLiteral("Post Keep"));
    // Hidden in the tray, or a message box closed while hidden, the program goes on.
    QApplication::setQuitOnLastWindowClosed(false);

    postkeep::Roots roots = postkeep::Roots::FromCommandLine(argc, argv);
    roots.Home = std::filesystem::absolute(roots.Home);
    roots.Current = std::filesystem::absolute(roots.Current);
    std::string error;
    if (!sys::EnterDataFolder(roots.Home, &error) || !sys::EnterDataFolder(roots.Current, &error)) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(error));
        return 1;
    }
    ntg::SetLanguageFolders(roots.Home, {roots.Home, sys::ExecutableFolder() / "../share/Postkeep"});

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--home")
            ++i;
        else if (!argument.starts_with("--home="))
            arguments.push_back(argument);
    }

    postkeep::PostkeepApp app(roots);
    postkeep::TfrmMain window(app);
    window.Start(arguments);
    ui::OnTerminationSignal([] { QApplication::quit(); });
    return application.exec();
}
