// ntg, the anti-spam mail client: reads only the headers of waiting mail, sorts each message
// into the in-box or the DelBox by friends, black list and filter rules, and deletes the
// unwanted mail on the servers.
#include "ntg/ui/main_window.h"
#include "ntg/ui/program.h"
#include "platform/sys/paths.h"
#include "platform/ui/termination.h"

#include <QApplication>
#include <QMessageBox>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // QApplication takes its own options out of argv; "/tray" is looked for in the command line
    // as it was given.
    const std::vector<std::string> given(argv + 1, argv + argc);
    const std::filesystem::path dataFolder = sys::DataFolder("Nettlegard", "NTG_HOME", argc, argv);

    QApplication app(argc, argv);
    // No display name: X11 window titles would carry it, and the caption is the engine's.
    QApplication::setApplicationName(QStringLiteral("ntg"));
    // A modal dialog of the tray menu closing while the main window is hidden must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    std::string error;
    if (!sys::EnterDataFolder(dataFolder, &error)) {
        QMessageBox::critical(nullptr, QStringLiteral("Quorvak Nettlegard"), QString::fromStdString(error));
        return 1;
    }
    ntg::ProgramOptions options;
    options.dataFolder = std::filesystem::current_path();
    options.defaultDataFolder = sys::DataFolder("Nettlegard", "", 0, nullptr);
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i] == "--home")
            ++i;
        else if (!given[i].starts_with("--home="))
            options.arguments.push_back(given[i]);
    }

    ntg::Program program(std::move(options));
    if (!program.Login())
        return 0;
    program.Show();
    // The end of the desktop session closes the program as "Exit" does.
    ui::OnTerminationSignal([&program] { program.Window().close(); });
    return app.exec();
}
