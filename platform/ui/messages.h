// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// Message boxes through one replaceable service, so that tests answer them
// from a script (ScriptedMessages in platform/ui/testing) instead of a person.
// Texts arrive translated; the buttons' texts are Qt's own.
#pragma once

#include <QFlags>
#include <QString>

class QWidget;

namespace ui {

enum class MessageKind { Warning, Error, Information, Confirmation, Plain };

enum class Button : unsigned {
    None = 0,
    Ok = 1u << 0,
    Cancel = 1u << 1,
    Yes = 1u << 2,
    No = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
};
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows a box with `text` and `buttons` and returns the button pressed.
    // A box closed otherwise (Escape, its close button) answers the first of
    // Cancel, No, Abort, Ignore and Ok that it has.
    // An empty caption leaves the title to the desktop (the program's name).
    // `owner` is the window the box belongs to; without one the box stays over
    // the main window while that is visible.
    virtual Button Ask(MessageKind kind, const QString& caption, const QString& text, Buttons buttons,
                       QWidget* owner = nullptr) = 0;
    // Ask with `defaultButton` as the button that Enter presses (a question whose safe answer is
    // No); a service that knows no default button asks as Ask does.
    virtual Button AskWithDefault(MessageKind kind, const QString& caption, const QString& text, Buttons buttons,
                                  Button defaultButton, QWidget* owner = nullptr)
    {
        (void)defaultButton;
        return Ask(kind, caption, text, buttons, owner);
    }

    // A box with one OK button.
    void Show(MessageKind kind, const QString& caption, const QString& text, QWidget* owner = nullptr)
    {
        Ask(kind, caption, text, Button::Ok, owner);
    }
    // A question with Yes and No; true for Yes.
    bool YesNo(const QString& caption, const QString& text, QWidget* owner = nullptr)
    {
        return Ask(MessageKind::Confirmation, caption, text, Button::Yes | Button::No, owner) == Button::Yes;
    }
};

// Application-modal QMessageBox.
class QtMessageService : public MessageService {
public:
    Button Ask(MessageKind kind, const QString& caption, const QString& text, Buttons buttons,
               QWidget* owner = nullptr) override;
    Button AskWithDefault(MessageKind kind, const QString& caption, const QString& text, Buttons buttons,
                          Button defaultButton, QWidget* owner = nullptr) override;
};

// The service in use: a QtMessageService unless another was installed.
MessageService& Messages();
// Installs `service` (nullptr: the Qt boxes again); returns the one it replaces.
MessageService* InstallMessages(MessageService* service);

} // namespace ui
