/*
 * Drives real modal windows from timers and answers scripted ones from queues. RunModal starts a
 * chain of timer ticks before it enters the blocking call; the ticks run inside the modal loops
 * and hand each step the window active at that moment. The scripted services install themselves on
 * construction, record each request, take answers from the front of their queue and put the
 * previous service back on destruction.
 */
#include "platform/ui/testing/qt_test.h"

#include "platform/ui/labeled_edit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace ui {

namespace {

// Shared between RunModal and the pending timer. The next index only grows, and a step is moved
// out when taken, so it runs once.
struct ModalDriver {
    std::vector<ModalStep> steps;
    std::size_t next = 0;
    bool finished = false;
};

constexpr int kPollMs = 10;

void Tick(const std::shared_ptr<ModalDriver>& driver);

void Schedule(const std::shared_ptr<ModalDriver>& driver)
{
    // The lambda holds a share of the driver, so a tick that fires after RunModal returned still
    // finds valid memory.
    QTimer::singleShot(kPollMs, [driver] { Tick(driver); });
}

void Tick(const std::shared_ptr<ModalDriver>& driver)
{
    // A leftover tick stops here; otherwise it could meddle with a window of a later RunModal.
    if (driver->finished)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    // No window may be up yet, or one may have closed while its successor is not open, so this
    // uses up no step.
    if (!modal || !modal->isVisible()) {
        Schedule(driver);
        return;
    }
    if (driver->next == driver->steps.size()) {
        ADD_FAILURE() << "a modal window is left without a step: " << modal->metaObject()->className() << " \""
                      << modal->objectName().toStdString() << "\", title \"" << modal->windowTitle().toStdString()
                      << "\"";
        modal->hide(); // ends its modal loop
        // The chain goes on because a window beneath the hidden one may also be without a step.
        Schedule(driver);
        return;
    }
    // The index moves on before the step runs, because ticks nest. If step 0 clicks a button that
    // opens a box, a tick in the box's loop finds next at 1 and runs step 1, and only then does
    // step 0 return.
    ModalStep step = std::move(driver->steps[driver->next++]);
    Schedule(driver); // before the step: a step that opens a modal window returns only when it closed
    step(modal);
}

} // namespace

int RunModal(const std::function<int()>& show, std::vector<ModalStep> steps)
{
    auto driver = std::make_shared<ModalDriver>();
    driver->steps = std::move(steps);
    // This must come before show(), which blocks until the modal loop ends.
    Schedule(driver);
    const int result = show();
    driver->finished = true;
    EXPECT_EQ(driver->next, driver->steps.size()) << "the modal window closed before all its steps ran";
    return result;
}

int RunModal(QDialog& dialog, std::vector<ModalStep> steps)
{
    return RunModal([&dialog] { return dialog.exec(); }, std::move(steps));
}

QWidget* Child(const QWidget* root, const QString& name)
{
    // A null root counts as not found: the test fails but goes on, so callers must cope with a
    // null result.
    QWidget* child = root ? root->findChild<QWidget*>(name) : nullptr;
    EXPECT_NE(child, nullptr) << "no widget \"" << name.toStdString() << "\"";
    return child;
}

void Click(const QWidget* root, const QString& name)
{
    if (QWidget* button = Child(root, name))
        QTest::mouseClick(button, Qt::LeftButton);
}

void Click(QWidget* messageBox, Button button)
{
    static const std::pair<Button, QMessageBox::StandardButton> kButtons[] = {
        {Button::Ok, QMessageBox::Ok},       {Button::Cancel, QMessageBox::Cancel}, {Button::Yes, QMessageBox::Yes},
        {Button::No, QMessageBox::No},       {Button::Abort, QMessageBox::Abort},   {Button::Retry, QMessageBox::Retry},
        {Button::Ignore, QMessageBox::Ignore},
    };
    auto* box = qobject_cast<QMessageBox*>(messageBox);
    ASSERT_NE(box, nullptr) << "not a message box";
    for (const auto& [ours, standard] : kButtons) {
        if (ours == button) {
            QAbstractButton* pressed = box->button(standard);
            ASSERT_NE(pressed, nullptr) << "the message box has no such button";
            QTest::mouseClick(pressed, Qt::LeftButton);
        }
    }
}

void TypeInto(const QWidget* root, const QString& name, const QString& text)
{
    QWidget* widget = Child(root, name);
    // A labelled edit is only a wrapper, so the keys must go to the line edit inside. A null
    // widget passes through both casts as null and stops at the assertion.
    if (auto* labeled = qobject_cast<LabeledEdit*>(widget))
        widget = labeled->Edit();
    auto* edit = qobject_cast<QLineEdit*>(widget);
    ASSERT_NE(edit, nullptr) << name.toStdString() << " is no line edit";
    edit->clear();
    QTest::keyClicks(edit, text);
}

void PressKey(QWidget* window, Qt::Key key)
{
    // With no focused child the window itself gets the key, which is how Escape or Enter reaches a
    // dialog without focus.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key);
}

void SaveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("NTG_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(widget->grab().save(file)) << "cannot write " << file.toStdString();
}

// --- ScriptedMessages ---------------------------------------------------------------

ScriptedMessages::ScriptedMessages() : previous_(InstallMessages(this)) {}

ScriptedMessages::~ScriptedMessages()
{
    // The previous service returns even when answers are left over. Nested scripts must therefore
    // end in reverse order, or an ended one could be installed again.
    InstallMessages(previous_);
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " scripted message answer(s) left";
}

void ScriptedMessages::Answer(Button button, int times)
{
    for (int i = 0; i < times; ++i)
        answers_.push_back(button);
}

Button ScriptedMessages::Ask(MessageKind kind, const QString& caption, const QString& text, Buttons buttons,
                             QWidget* owner)
{
    return AskWithDefault(kind, caption, text, buttons, Button::None, owner);
}

Button ScriptedMessages::AskWithDefault(MessageKind kind, const QString& caption, const QString& text,
                                        Buttons buttons, Button defaultButton, QWidget* owner)
{
    // The box is recorded before the queue is checked, so Boxes() also holds the one that failed
    // the test. A box from plain Ask is recorded with Button::None as its default.
    boxes_.push_back({kind, caption, text, buttons, owner, defaultButton});
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected message box \"" << caption.toStdString() << "\": " << text.toStdString();
        return Button::None;
    }
    const Button answer = answers_.front();
    answers_.pop_front();
    return answer;
}

// --- ScriptedFileDialogs ------------------------------------------------------------

ScriptedFileDialogs::ScriptedFileDialogs() : previous_(InstallFileDialogs(this)) {}

ScriptedFileDialogs::~ScriptedFileDialogs()
{
    InstallFileDialogs(previous_);
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " scripted file dialog answer(s) left";
}

void ScriptedFileDialogs::Answer(std::optional<QString> path)
{
    answers_.push_back(std::move(path));
}

std::optional<QString> ScriptedFileDialogs::Open(const FileDialogOptions& options, QWidget*)
{
    return Next(false, options);
}

std::optional<QString> ScriptedFileDialogs::Save(const FileDialogOptions& options, QWidget*)
{
    return Next(true, options);
}

// Open and Save share one queue, so answers must be queued in the order the dialogs appear,
// whatever their kind. A queued nullopt and an empty queue return the same value, but only the
// empty queue fails the test.
std::optional<QString> ScriptedFileDialogs::Next(bool save, const FileDialogOptions& options)
{
    requests_.push_back({save, options});
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected " << (save ? "save" : "open") << " dialog \"" << options.caption.toStdString()
                      << "\"";
        return std::nullopt;
    }
    std::optional<QString> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

} // namespace ui
