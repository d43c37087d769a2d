/*
 * Provides named commands with an enabled state, and a set that owns them and finds them by name.
 * A command's `update` function refreshes its state, and Run does so before it calls `execute`;
 * subscribers hear only of real changes to the enabled state.
 */
#include "ntg/engine/actions/commands.h"

#include <algorithm>
#include <stdexcept>

namespace ntg {

Command::Command(std::string name, std::string caption, std::string category, int image)
    : name_(std::move(name)), caption_(std::move(caption)), category_(std::move(category)), image_(image) {}

void Command::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A listener may subscribe or unsubscribe while it is told.
    const auto listeners = listeners_;
    for (const auto& entry : listeners) (*entry.second)();
}

int Command::Subscribe(std::function<void()> listener) {
    const int token = nextToken_++;
    // Held by shared_ptr, so the copied list in SetEnabled keeps a function alive even if it
    // unsubscribes itself while running.
    listeners_.emplace_back(token, std::make_shared<std::function<void()>>(std::move(listener)));
    return token;
}

void Command::Unsubscribe(int token) {
    std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

void Command::Update() {
    if (update) update();
}

bool Command::Run() {
    // Refreshes the state first, so that a command whose conditions have changed since the last
    // UpdateAll is judged by the present ones.
    Update();
    if (!enabled_ || !execute) return false;
    // The function may replace itself while it runs.
    const auto body = execute;
    body();
    return true;
}

Command& CommandSet::Add(std::string name, std::string caption, std::string category, int image) {
    // Names must be unique, as Find returns the first match and a second command of that name
    // could not be reached.
    if (Find(name)) throw std::invalid_argument("command " + name + " exists already in " + owner_);
    // Each command has its own allocation, so references handed out earlier stay valid when the
    // vector grows.
    commands_.push_back(std::make_unique<Command>(std::move(name), std::move(caption), std::move(category), image));
    return *commands_.back();
}

Command* CommandSet::Find(std::string_view name) const {
    const auto found = std::find_if(commands_.begin(), commands_.end(),
                                    [name](const auto& command) { return command->Name() == name; });
    return found == commands_.end() ? nullptr : found->get();
}

// For names that must exist: an unknown one throws, where Find returns null.
Command& CommandSet::operator[](std::string_view name) const {
    if (Command* command = Find(name)) return *command;
    throw std::out_of_range(owner_ + " has no command " + std::string(name));
}

// Pointers in the order of adding; the set keeps ownership.
std::vector<Command*> CommandSet::All() const {
    std::vector<Command*> all;
    all.reserve(commands_.size());
    for (const auto& command : commands_) all.push_back(command.get());
    return all;
}

void CommandSet::UpdateAll() {
    for (const auto& command : commands_) command->Update();
}

} // namespace ntg
