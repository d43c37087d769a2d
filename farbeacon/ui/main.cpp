// Farbeacon, the IP publisher: one window that lives mostly as an icon in the notification area
// and keeps a page on the user's FTP web space up to date with the computer's public IPv4
// address.
#include "farbeacon/settings.h"
#include "farbeacon/ui/main_window.h"
#include "farbeacon/util.h"
#include "platform/sys/paths.h"
#include "platform/ui/termination.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationName(QString::fromUtf8(farbeacon::kProgramName.data()));
    // Hiding the window, or closing a message box while it is hidden, must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The program speaks German, so do Qt's own buttons and dialogs (when the translation is there).
    QTranslator qtGerman;
    if (qtGerman.load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);

    const std::filesystem::path dataFolder = farbeacon::DataFolder(argc, argv);
    std::string error;
    if (!sys::EnterDataFolder(dataFolder, &error)) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(error));
        return 1;
    }
    // The command line the program looks at: the arguments without the data folder's option.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--home")
            ++i;
        else if (!argument.starts_with("--home="))
            arguments.push_back(argument);
    }

    farbeacon::MainWindow window(farbeacon::SettingsFile(dataFolder));
    if (!window.Start(arguments))
        return 0;
    // The end of the desktop session saves the settings as "&Ende" does: told by the session
    // manager, or by a termination signal.
    ui::OnTerminationSignal([&window] { window.Controller().SessionEnding(); });
#if QT_CONFIG(sessionmanager)
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.Controller().SessionEnding(); });
#endif
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.Controller().Unload(); });
    return app.exec();
}
