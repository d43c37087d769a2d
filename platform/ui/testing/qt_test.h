// platform/ui/testing: what window tests share. Linked by suite_add_test(... QT), whose main creates
// the one QApplication (Fusion style, DejaVu Sans) and runs GoogleTest; ctest runs the tests with
// QT_QPA_PLATFORM=offscreen.
//
// Driving a modal dialog:
//     const int result = ui::RunModal(form, {
//         [](QWidget* dialog) { ui::TypeInto(dialog, "PasswordEdit", "secret"); ui::Click(dialog, "OkButton"); },
//         [](QWidget* box) { ui::Click(box, ui::Button::Ok); },   // a message box the click opened
//     });
// Message boxes and file dialogs are answered from scripts (ScriptedMessages, ScriptedFileDialogs)
// unless a test means to drive the real ones.
#pragma once

#include "platform/ui/file_dialogs.h"
#include "platform/ui/messages.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace ui {

// One step on the modal window that is active when it runs.
using ModalStep = std::function<void(QWidget* modal)>;

// Runs `show` (which runs a modal loop, and may open further modal windows)
// and feeds the steps, one by one in their order, to whichever window is
// QApplication::activeModalWidget() at that time. A step that opens a modal
// window returns only when that window has closed, so the next step sees the
// new window. Fails the test when a modal window is left with no step for it
// (then closes it) or when steps are left over. Returns what `show` returned.
int RunModal(const std::function<int()>& show, std::vector<ModalStep> steps);
// The same for `dialog.exec()` (ShowModal of a ui::Form).
int RunModal(QDialog& dialog, std::vector<ModalStep> steps);

// The descendant of `root` with that object name; fails the test when there is none.
QWidget* Child(const QWidget* root, const QString& name);
template <typename T> T* ChildAs(const QWidget* root, const QString& name)
{
    return qobject_cast<T*>(Child(root, name));
}
// A real mouse click on the named button.
void Click(const QWidget* root, const QString& name);
// A click on a button of a real message box (QtMessageService).
void Click(QWidget* messageBox, Button button);
// Clears the named line edit (or labelled edit) and types `text` key by key.
void TypeInto(const QWidget* root, const QString& name, const QString& text);
// Sends a key press and release to the widget that has the focus in `window`.
void PressKey(QWidget* window, Qt::Key key);

// With NTG_SCREENSHOT_DIR set, saves the widget's picture as "<name>.png"
// there, for a person to look at. No test compares pixels.
void SaveScreenshot(QWidget* widget, const QString& name);

// Answers message boxes from a queue and records every box. Installed while it
// lives. A box without a queued answer fails the test (and answers
// Button::None); answers left at the end fail it too.
class ScriptedMessages : public MessageService {
public:
    struct Box {
        MessageKind kind;
        QString caption;
        QString text;
        Buttons buttons;
        QWidget* owner;
        Button defaultButton = Button::None; // as AskWithDefault was given it
    };

    ScriptedMessages();
    ~ScriptedMessages() override;
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    // Queues the answer to the next box.
    void Answer(Button button, int times = 1);
    const std::vector<Box>& Boxes() const { return boxes_; }

    Button Ask(MessageKind kind, const QString& caption, const QString& text, Buttons buttons,
               QWidget* owner) override;
    Button AskWithDefault(MessageKind kind, const QString& caption, const QString& text, Buttons buttons,
                          Button defaultButton, QWidget* owner) override;

private:
    std::deque<Button> answers_;
    std::vector<Box> boxes_;
    MessageService* previous_;
};

// Hands file dialogs scripted paths. Installed while it lives. A dialog
// without a queued answer fails the test (and is cancelled).
class ScriptedFileDialogs : public FileDialogs {
public:
    struct Request {
        bool save;
        FileDialogOptions options;
    };

    ScriptedFileDialogs();
    ~ScriptedFileDialogs() override;
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    // Queues the next dialog's answer; nullopt cancels it.
    void Answer(std::optional<QString> path);
    const std::vector<Request>& Requests() const { return requests_; }

    std::optional<QString> Open(const FileDialogOptions& options, QWidget* owner) override;
    std::optional<QString> Save(const FileDialogOptions& options, QWidget* owner) override;

private:
    std::optional<QString> Next(bool save, const FileDialogOptions& options);

    std::deque<std::optional<QString>> answers_;
    std::vector<Request> requests_;
    FileDialogs* previous_;
};

} // namespace ui
