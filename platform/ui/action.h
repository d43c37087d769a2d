// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// Actions: one command with a caption, an enabled, visible and checked state,
// an image, a category, and two handlers. The update handler brings the state
// up to date; the execute handler does the work. Whatever starts an action (a
// button, a menu item, a tool bar, a timer, a page) goes through Execute(),
// which runs the update handler first and the execute handler only while the
// action is still enabled.
//
// Menus and tool bars take the QAction (qaction()); buttons are bound with
// Bind(). ActionUpdater runs every update handler when the window thread has
// handled what was waiting, the way the programs' action lists refresh their
// states while idle.
#pragma once

#include <QAction>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <string>

class QAbstractButton;

namespace ui {

// The pictures of a set of actions, addressed by image index.
using ImageList = QList<QIcon>;

// A command object kept elsewhere (in the engine) that an action mirrors:
// its caption (copied once), its enabled state with a way to hear of changes,
// and its update and execute functions. Empty functions are left out.
struct Command {
    std::string caption; // UTF-8
    std::function<bool()> enabled;
    // Registers a function to call whenever the enabled state changes.
    std::function<void(std::function<void()>)> subscribe;
    std::function<void()> update;
    std::function<void()> execute;
};

class Action : public QObject {
    Q_OBJECT
public:
    // `owner` owns the action in the registry and is its Qt parent; `name` is
    // its object name, by which the translator finds its caption.
    Action(QObject* owner, const QString& name, const QString& caption = {});
    ~Action() override;

    // The Qt action for menus and tool bars; triggering it runs Execute().
    QAction* qaction() const { return action_; }

    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    bool Checked() const;
    // Makes the action checkable.
    void SetChecked(bool checked);
    QString Category() const { return category_; }
    void SetCategory(const QString& category) { category_ = category; }
    // The picture is image `index` of the image list (-1: none). The list
    // must outlive the action.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    void SetImageList(const ImageList* images);

    // Runs the update handler, then the execute handler when the action is
    // still enabled. True when the execute handler ran.
    bool Execute();
    // Runs the update handler.
    void Update();

    // Follows `command`: its caption now, its enabled state always; its
    // update and execute functions become this action's handlers.
    void Mirror(Command command);

    std::function<void()> OnExecute;
    std::function<void()> OnUpdate;

private:
    void ShowImage();

    QAction* action_;
    QString category_;
    int imageIndex_ = -1;
    const ImageList* images_ = nullptr;
};

// The button shows the action's caption and its enabled and visible (and
// checked) states from now on, and a click runs the action's Execute(). The
// translator then leaves the button alone: the action carries the text.
void Bind(QAbstractButton* button, Action* action);
// The action a widget is bound to; nullptr when none.
Action* BoundAction(const QObject* widget);

// Runs the update handlers of all actions when the window thread is about to
// wait for events, after it has handled some (so at most once per turn of the
// event loop), but never while a job pumps events (PumpEvents below).
class ActionUpdater {
public:
    // Runs every action's update handler now.
    static void UpdateAll();

    // No idle updates while one exists.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };
};

// For a job that runs on the window thread: handles the window events that
// are waiting, without idle updates.
void PumpEvents();
// Waits `duration` while handling window events, without idle updates.
void PumpEventsFor(std::chrono::milliseconds duration);

} // namespace ui
