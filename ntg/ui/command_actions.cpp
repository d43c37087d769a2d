/*
 * Turns engine commands into window actions. MirrorCommand gives an action a set of closures over
 * the command, so state, update and execution are fetched from the command when asked for. The
 * other functions build on it: CommandAction makes a new action, SharedCommandAction first looks
 * for one under the owner, and CommandActions does a whole set, whose result ActionNamed then
 * searches by name.
 */
#include "ntg/ui/command_actions.h"

#include "ntg/engine/actions/commands.h"

#include <QPointer>

#include <memory>
#include <stdexcept>
#include <string>

namespace ntg {

void MirrorCommand(ui::Action& action, Command& command)
{
    action.SetCategory(QString::fromStdString(command.Category()));
    action.SetImageIndex(command.ImageIndex());
    action.Mirror(ui::Command{
        .caption = command.Caption(),
        .enabled = [&command] { return command.Enabled(); },
        // Whichever goes first, nothing dangles: a listener whose action is
        // gone leaves the command at the command's next change.
        .subscribe =
            [&command, target = QPointer<ui::Action>(&action)](std::function<void()> listener) {
                // The closure needs the token that Subscribe returns only after taking the
                // closure, so the token sits in a shared cell that is filled in afterwards.
                auto token = std::make_shared<int>();
                *token = command.Subscribe([&command, target, token, listener = std::move(listener)] {
                    if (target)
                        listener();
                    else
                        command.Unsubscribe(*token);
                });
            },
        .update = [&command] { command.Update(); },
        .execute =
            [&command] {
                // The function may replace itself while it runs.
                if (const auto body = command.execute)
                    body();
            },
    });
}

ui::Action* CommandAction(QObject* owner, Command& command)
{
    auto* action = new ui::Action(owner, QString::fromStdString(command.Name()));
    MirrorCommand(*action, command);
    return action;
}

ui::Action* SharedCommandAction(QObject* owner, Command& command)
{
    const QString name = QString::fromStdString(command.Name());
    // The match is by object name among direct children only. An action deeper in the owner's tree
    // is not reused, and what the found action mirrors is not examined.
    if (auto* existing = owner->findChild<ui::Action*>(name, Qt::FindDirectChildrenOnly))
        return existing;
    return CommandAction(owner, command);
}

std::vector<ui::Action*> CommandActions(QObject* owner, const CommandSet& commands)
{
    std::vector<ui::Action*> actions;
    for (Command* command : commands.All())
        actions.push_back(CommandAction(owner, *command));
    return actions;
}

ui::Action* ActionNamed(const std::vector<ui::Action*>& actions, std::string_view name)
{
    // Null entries are skipped, and of two actions with the same name the first wins.
    for (ui::Action* action : actions)
        if (action && action->objectName().toStdString() == name)
            return action;
    throw std::out_of_range("no action " + std::string(name));
}

} // namespace ntg
