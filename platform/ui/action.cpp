/*
 * Keeps a list of all living actions and refreshes their state whenever the event loop is about to
 * wait after handling events. A QAction trigger or a click on a bound button leads to Execute,
 * which updates first and then runs the handler. State changes travel the other way, through the
 * QAction's changed signal to the bound buttons. Handlers may destroy actions, so code that runs
 * them works on copies and guarded pointers. The list, the bindings and the idle hook are unlocked
 * and shared by the whole process.
 */
#include "platform/ui/action.h"

#include "platform/ui/ownership.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

// Holds plain pointers in order of creation; the constructor adds and the destructor removes, so
// no entry outlives its action.
std::vector<Action*>& actions()
{
    static std::vector<Action*> all;
    return all;
}

// Watches the window thread: any event marks a turn as busy; when the
// dispatcher is about to wait after a busy turn, the update handlers run.
class IdleHook : public QObject {
public:
    static IdleHook& Instance()
    {
        static IdleHook* hook = new IdleHook; // lives as long as the process
        // Tried on every call, because the first one may come before the application object or its
        // dispatcher exists.
        hook->Install();
        return *hook;
    }

    // A count rather than a flag, so that pauses can nest; updates resume when it is back at zero.
    int pauses = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        busy_ = true;
        // False lets the event go on to its receiver.
        return false;
    }

private:
    void Install()
    {
        if (installed_ || !QCoreApplication::instance())
            return;
        auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
        if (!dispatcher)
            return;
        installed_ = true;
        QCoreApplication::instance()->installEventFilter(this);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // A pause leaves busy_ set, so the skipped round is made up at the first wait after
            // the pause ends.
            if (!busy_ || pauses > 0)
                return;
            ActionUpdater::UpdateAll();
            busy_ = false; // events sent while updating need no second round
        });
    }

    bool installed_ = false;
    // Starts true so that the first wait runs a round even if no event was seen before it.
    bool busy_ = true;
};

// Keyed by the button's address, so an entry must go when its button does, or a later object at
// that address would seem bound. The guarded pointer turns null when the action dies first.
QHash<const QObject*, QPointer<Action>>& bindings()
{
    static QHash<const QObject*, QPointer<Action>> all;
    return all;
}

} // namespace

// --- Action -------------------------------------------------------------------

Action::Action(QObject* owner, const QString& name, const QString& caption)
    : QObject(owner), action_(new QAction(caption, this))
{
    setObjectName(name);
    Ownership::Own(owner, this);
    actions().push_back(this);
    IdleHook::Instance();
    connect(action_, &QAction::triggered, this, [this] { Execute(); });
}

Action::~Action()
{
    auto& all = actions();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

QString Action::Caption() const
{
    return action_->text();
}

void Action::SetCaption(const QString& caption)
{
    action_->setText(caption);
}

bool Action::Enabled() const
{
    return action_->isEnabled();
}

void Action::SetEnabled(bool enabled)
{
    action_->setEnabled(enabled);
}

bool Action::Visible() const
{
    return action_->isVisible();
}

void Action::SetVisible(bool visible)
{
    action_->setVisible(visible);
}

bool Action::Checked() const
{
    return action_->isChecked();
}

void Action::SetChecked(bool checked)
{
    // Must come first, as only a checkable QAction can be checked.
    action_->setCheckable(true);
    action_->setChecked(checked);
}

void Action::SetImageIndex(int index)
{
    imageIndex_ = index;
    ShowImage();
}

void Action::SetImageList(const ImageList* images)
{
    images_ = images;
    ShowImage();
}

void Action::ShowImage()
{
    // The index may be set before the list or point past its end; both cases show an empty icon.
    const bool shown = images_ && imageIndex_ >= 0 && imageIndex_ < images_->size();
    action_->setIcon(shown ? images_->at(imageIndex_) : QIcon());
}

bool Action::Execute()
{
    QPointer<Action> self(this);
    Update();
    // Tested after the update because the update handler may have disabled or destroyed the
    // action. The guarded pointer is checked first, before any member is touched.
    if (!self || !Enabled() || !OnExecute)
        return false;
    const auto handler = OnExecute; // the handler may end the action's owner
    handler();
    return true;
}

void Action::Update()
{
    if (OnUpdate) {
        // The copy keeps the running function alive if it replaces OnUpdate or destroys the
        // action.
        const auto handler = OnUpdate;
        handler();
    }
}

void Action::Mirror(Command command)
{
    if (!command.caption.empty())
        SetCaption(QString::fromStdString(command.caption));
    // The command may keep this function longer than the action lives, so it holds a guarded
    // pointer and then does nothing.
    const auto follow = [self = QPointer<Action>(this), enabled = command.enabled] {
        if (self && enabled)
            self->SetEnabled(enabled());
    };
    follow();
    if (command.subscribe)
        command.subscribe(follow);
    // The command updates itself before its enabled state is read, so the action shows the fresh
    // value.
    OnUpdate = [update = command.update, follow] {
        if (update)
            update();
        follow();
    };
    // Replaces any earlier handler, even with an empty one, in which case Execute returns false.
    OnExecute = command.execute;
}

// --- Bindings -----------------------------------------------------------------

void Bind(QAbstractButton* button, Action* action)
{
    const auto show = [button, action] {
        button->setText(action->Caption());
        button->setEnabled(action->Enabled());
        button->setVisible(action->Visible());
        // Has to precede setChecked, which a button ignores while it is not checkable.
        button->setCheckable(action->qaction()->isCheckable());
        button->setChecked(action->Checked());
        button->setIcon(action->qaction()->icon());
    };
    show();
    QObject::connect(action->qaction(), &QAction::changed, button, show);
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->Execute(); });
    // Connected once per button, however often it is bound. The pointer serves only as a key,
    // since the button is already being destroyed.
    if (!bindings().contains(button))
        QObject::connect(button, &QObject::destroyed, [](QObject* gone) { bindings().remove(gone); });
    bindings().insert(button, action);
}

Action* BoundAction(const QObject* widget)
{
    if (Action* action = bindings().value(widget))
        return action;
    // A tool button showing an action's QAction has no entry of its own. The constructor makes the
    // Action the parent of its QAction, so the parent leads back; a QAction with another parent
    // gives nullptr.
    if (const auto* tool = qobject_cast<const QToolButton*>(widget); tool && tool->defaultAction())
        return qobject_cast<Action*>(tool->defaultAction()->parent());
    return nullptr;
}

// --- Updates --------------------------------------------------------------------

void ActionUpdater::UpdateAll()
{
    // A handler may create or end actions; only those alive at each step run.
    std::vector<QPointer<Action>> all(actions().begin(), actions().end());
    // Walks a copy, as a handler that creates an action may reallocate the list. Actions created
    // in this round wait for the next one.
    for (const QPointer<Action>& action : all)
        if (action)
            action->Update();
}

ActionUpdater::Pause::Pause()
{
    ++IdleHook::Instance().pauses;
}

ActionUpdater::Pause::~Pause()
{
    --IdleHook::Instance().pauses;
}

void PumpEvents()
{
    ActionUpdater::Pause pause;
    QCoreApplication::processEvents();
}

void PumpEventsFor(std::chrono::milliseconds duration)
{
    // Declared before the loop, so the pause covers everything that runs inside it.
    ActionUpdater::Pause pause;
    QEventLoop loop;
    // The timer is set before exec, which blocks here until quit is called.
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace ui
