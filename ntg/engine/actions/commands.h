// ntg/engine/actions: the client's commands as plain objects, the engine's actions on them, the pending
// account edit, the server test and the windows the actions open. Uses every other engine folder; no
// window code.
//
// A command is what a button, a menu item, a tool bar, the timer or a page
// starts: a name, a caption, a category, an image, an enabled state, and two
// functions. The update function brings the enabled state up to date; the
// execute function does the work. Run() keeps the rule every starter follows:
// update first, then execute only while the command is still enabled. The
// window layer's actions mirror commands (caption, enabled state and its
// changes, the two functions); the engine knows no window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ntg {

class Command {
public:
    Command(std::string name, std::string caption, std::string category = {}, int image = -1);
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    const std::string& Category() const { return category_; }
    // The picture in the action image list; -1 for none.
    int ImageIndex() const { return image_; }

    bool Enabled() const { return enabled_; }
    // Tells the listeners when the state changes.
    void SetEnabled(bool enabled);

    // Calls `listener` after every change of the enabled state; the token unsubscribes.
    int Subscribe(std::function<void()> listener);
    void Unsubscribe(int token);

    // Both may be empty.
    std::function<void()> update;
    std::function<void()> execute;

    // Runs the update function.
    void Update();
    // Runs update, then execute when the command is still enabled. True when execute ran.
    bool Run();

private:
    std::string name_;
    std::string caption_;
    std::string category_;
    int image_;
    bool enabled_ = true;
    std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>> listeners_;
    int nextToken_ = 1;
};

// The commands of one owner (the engine module "DM", a page), in the order of
// their declaration, which is the order menus and lists show them in.
class CommandSet {
public:
    explicit CommandSet(std::string owner) : owner_(std::move(owner)) {}
    CommandSet(const CommandSet&) = delete;
    CommandSet& operator=(const CommandSet&) = delete;

    // The owner's name: the first part of the commands' translation keys.
    const std::string& Owner() const { return owner_; }

    // A new command, last in the order. A name may be added once.
    Command& Add(std::string name, std::string caption, std::string category = {}, int image = -1);
    // nullptr when there is none of that name.
    Command* Find(std::string_view name) const;
    // Throws std::out_of_range for an unknown name.
    Command& operator[](std::string_view name) const;

    // In declaration order.
    std::vector<Command*> All() const;
    std::size_t Size() const { return commands_.size(); }

    // Runs every update function, in declaration order.
    void UpdateAll();

private:
    std::string owner_;
    std::vector<std::unique_ptr<Command>> commands_;
};

} // namespace ntg
