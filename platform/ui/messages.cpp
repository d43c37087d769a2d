/*
 * Shows message boxes through Qt and lets another service take their place. Callers reach the
 * service through Messages(), which looks up the installed pointer at each call, so a switch by
 * InstallMessages counts from the next call on. Ask goes through AskWithDefault, which turns the
 * program's button flags into Qt's, runs the box and turns the pressed button back.
 */
#include "platform/ui/messages.h"

#include "platform/ui/form.h"

#include <QMessageBox>

#include <array>
#include <utility>

namespace ui {

namespace {

constexpr std::array<std::pair<Button, QMessageBox::StandardButton>, 7> kButtons = {{
    {Button::Ok, QMessageBox::Ok},
    {Button::Cancel, QMessageBox::Cancel},
    {Button::Yes, QMessageBox::Yes},
    {Button::No, QMessageBox::No},
    {Button::Abort, QMessageBox::Abort},
    {Button::Retry, QMessageBox::Retry},
    {Button::Ignore, QMessageBox::Ignore},
}};

QMessageBox::Icon IconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Confirmation: return QMessageBox::Question;
    case MessageKind::Plain: break;
    }
    return QMessageBox::NoIcon;
}

// What a box closed by its close button or Escape answers.
Button EscapeAnswer(Buttons buttons)
{
    // The order decides: Yes | No gives No, and Retry | Ignore gives Ignore. A set with only Yes
    // or Retry matches nothing here and gives None.
    for (const Button b : {Button::Cancel, Button::No, Button::Abort, Button::Ignore, Button::Ok})
        if (buttons.testFlag(b))
            return b;
    return Button::None;
}

MessageService*& installed()
{
    static MessageService* service = nullptr;
    return service;
}

} // namespace

Button QtMessageService::Ask(MessageKind kind, const QString& caption, const QString& text, Buttons buttons,
                             QWidget* owner)
{
    return AskWithDefault(kind, caption, text, buttons, Button::None, owner);
}

Button QtMessageService::AskWithDefault(MessageKind kind, const QString& caption, const QString& text,
                                        Buttons buttons, Button defaultButton, QWidget* owner)
{
    // This comes before the table walks and EscapeAnswer, so that an empty set acts as an OK box
    // in both.
    if (!buttons)
        buttons = Button::Ok;
    QMessageBox::StandardButtons standard;
    for (const auto& [ours, qt] : kButtons)
        if (buttons.testFlag(ours))
            standard |= qt;
    // A box without a parent can hide behind the main window on X11.
    QWidget* parent = owner;
    if (!parent && MainForm::Main() && MainForm::Main()->isVisible())
        parent = MainForm::Main();
    QMessageBox box(IconOf(kind), caption, text, standard, parent);
    box.setWindowModality(Qt::ApplicationModal);
    for (const auto& [ours, qt] : kButtons) {
        // For Yes | No this ties Escape to No. A default button that the box does not have is
        // passed over.
        if (ours == EscapeAnswer(buttons))
            box.setEscapeButton(qt);
        if (ours == defaultButton && buttons.testFlag(ours))
            box.setDefaultButton(qt);
    }
    const int pressed = box.exec();
    for (const auto& [ours, qt] : kButtons)
        if (pressed == qt)
            return ours;
    return EscapeAnswer(buttons);
}

MessageService& Messages()
{
    static QtMessageService qt;
    return installed() ? *installed() : qt;
}

MessageService* InstallMessages(MessageService* service)
{
    // The old pointer is nullptr when the Qt boxes were in use, so passing it back later restores
    // either state. Nothing here deletes a service; its owner must keep it alive while installed.
    return std::exchange(installed(), service);
}

} // namespace ui
