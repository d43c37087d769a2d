// Corvista, the DVD player's launcher: starts the component framework, hands
// its command line to a running instance or runs the user interface package.
#include "corvista/launcher/ui/qt_start_host.h"
#include "corvista/launcher/ui/recorded_messages.h"
#include "corvista/launcher/program_start.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Kept before the application object takes out the options it knows.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvista"));

    std::unique_ptr<vq::RecordedMessages> recorded;
    if (const QString file = qEnvironmentVariable("CORVISTA_RECORD_MESSAGES"); !file.isEmpty()) {
        recorded = std::make_unique<vq::RecordedMessages>(file);
        ui::InstallMessages(recorded.get());
    }
    vq::QtStartHost host;
    QApplication::setWindowIcon(host.ProgramIcon());
    const int exitCode = vq::RunLauncher(host, vq::JoinCommandLine(arguments));
    ui::InstallMessages(nullptr);
    return exitCode;
}
