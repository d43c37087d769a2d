#include "ntg/ui/message_prompter.h"

#include "platform/ui/messages.h"

#include <QString>

namespace ntg {

namespace {

void Show(ui::MessageKind kind, const std::string& text, const std::string& caption)
{
    ui::Messages().Show(kind, QString::fromStdString(caption), QString::fromStdString(text));
}

} // namespace

void MessagePrompter::Warning(const std::string& text, const std::string& caption)
{
    Show(ui::MessageKind::Warning, text, caption);
}

void MessagePrompter::Error(const std::string& text, const std::string& caption)
{
    Show(ui::MessageKind::Error, text, caption);
}

void MessagePrompter::Information(const std::string& text, const std::string& caption)
{
    Show(ui::MessageKind::Information, text, caption);
}

bool MessagePrompter::YesNo(const std::string& text, const std::string& caption)
{
    return ui::Messages().YesNo(QString::fromStdString(caption), QString::fromStdString(text));
}

} // namespace ntg
