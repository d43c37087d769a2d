// ntg11, edition 1.1 of the anti-spam mail client: the same windows and engine as ntg with the
// older, smaller feature set, and a check and processing that show their steps in a log.
#include "ntg/edition11/dialup_api.h"
#include "ntg/ui/main_window.h"
#include "ntg/ui/program.h"
#include "platform/sys/paths.h"
#include "platform/sys/phonebook.h"
#include "platform/ui/termination.h"

#include <QApplication>
#include <QMessageBox>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> given(argv + 1, argv + argc);
    // The suite's data folder (--home, NTG_HOME, else the user's folder), as ntg has it, so both
    // editions find the same files whatever directory they are started from.
    const std::filesystem::path dataFolder = sys::DataFolder("Nettlegard", "NTG_HOME", argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ntg11"));
    QApplication::setQuitOnLastWindowClosed(false);

    std::string error;
    if (!sys::EnterDataFolder(dataFolder, &error)) {
        QMessageBox::critical(nullptr, QStringLiteral("Quorvak Nettlegard"), QString::fromStdString(error));
        return 1;
    }

    // Online before any window: the connection test, else the phonebook's first entry (at most 5 s).
    ntg::edition11::DialupApi dial(sys::SystemPhonebook());
    dial.EnsureOnline(ntg::edition11::ConnectionTestHost(std::filesystem::current_path() / "misc.ini"));

    ntg::ProgramOptions options;
    options.policy = ntg::EditionPolicy::Of(ntg::Edition::Edition11);
    options.dataFolder = std::filesystem::current_path();
    options.defaultDataFolder = sys::DataFolder("Nettlegard", "", 0, nullptr);
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i] == "--home")
            ++i;
        else if (!given[i].starts_with("--home="))
            options.arguments.push_back(given[i]);
    }

    int result = 0;
    {
        ntg::Program program(std::move(options));
        if (program.Login()) {
            program.Show();
            ui::OnTerminationSignal([&program] { program.Window().close(); });
            result = app.exec();
        }
    }
    dial.AutodialHangup();
    return result;
}
