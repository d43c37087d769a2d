/*
 * Loads the program icon from Qt resources in two sizes and passes start-up errors to whichever
 * message service is installed.
 */
#include "corvista/launcher/ui/qt_start_host.h"

#include "platform/ui/messages.h"

namespace vq {

QtStartHost::QtStartHost()
{
    icon_.addFile(QStringLiteral(":/icons/460/16.png"), QSize(16, 16));
    icon_.addFile(QStringLiteral(":/icons/460/32.png"), QSize(32, 32));
}

void QtStartHost::ShowError(const std::string& text)
{
    ui::Messages().Show(ui::MessageKind::Error, QString::fromUtf8(kStartCaption), QString::fromStdString(text));
}

} // namespace vq
