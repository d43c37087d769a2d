/*
 * Ask writes the box to the file and then chooses its answer from the button flags alone, so the
 * answer does not depend on the write.
 */
#include "corvista/launcher/ui/recorded_messages.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vq {

namespace {

QString KindName(ui::MessageKind kind)
{
    switch (kind) {
    case ui::MessageKind::Warning: return QStringLiteral("warning");
    case ui::MessageKind::Error: return QStringLiteral("error");
    case ui::MessageKind::Information: return QStringLiteral("information");
    case ui::MessageKind::Confirmation: return QStringLiteral("confirmation");
    case ui::MessageKind::Plain: break;
    }
    return QStringLiteral("plain");
}

} // namespace

ui::Button RecordedMessages::Ask(ui::MessageKind kind, const QString& caption, const QString& text,
                                 ui::Buttons buttons, QWidget*)
{
    const QJsonObject box{{"kind", KindName(kind)}, {"caption", caption}, {"text", text}};
    QFile file(file_);
    // Opened and closed for each box; if opening fails, the box goes unrecorded but is still
    // answered.
    if (file.open(QIODevice::Append | QIODevice::WriteOnly))
        file.write(QJsonDocument(box).toJson(QJsonDocument::Compact) + '\n');
    // Tries flags from the lowest bit up, so a set of 2 and 4 answers 2; with no match the answer
    // is Ok.
    for (unsigned bit = 1; bit != 0 && bit <= static_cast<unsigned>(ui::Button::Ignore); bit <<= 1)
        if (buttons.testFlag(static_cast<ui::Button>(bit)))
            return static_cast<ui::Button>(bit);
    return ui::Button::Ok;
}

} // namespace vq
