// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// Window actions that mirror the engine's commands. The action shows the
// command's caption, category and image and follows its enabled state; running
// the action runs the command's update function, then its execute function
// while the command is still enabled. Both functions are looked up at each
// run, so a page may give a command its execute function after the action
// exists. The action may outlive its command only if nobody runs it then.
#pragma once

#include "platform/ui/action.h"

#include <string_view>
#include <vector>

class QObject;

namespace ntg {

class Command;
class CommandSet;

// Makes `action` mirror `command`.
void MirrorCommand(ui::Action& action, Command& command);
// A new action named after the command (the name the translator's keys use),
// owned by `owner`, mirroring it.
ui::Action* CommandAction(QObject* owner, Command& command);
// The action of `owner` named after the command, made as CommandAction when
// the owner has none yet: windows that bind the same command share one action.
ui::Action* SharedCommandAction(QObject* owner, Command& command);
// One such action for every command of the set, in its order.
std::vector<ui::Action*> CommandActions(QObject* owner, const CommandSet& commands);
// The action of that name among `actions`; throws std::out_of_range when there is none.
ui::Action* ActionNamed(const std::vector<ui::Action*>& actions, std::string_view name);

} // namespace ntg
