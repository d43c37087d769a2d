// The windows the engine's actions open, as the engine sees them: plain calls
// that return plain values. The window layer implements them over its dialogs;
// tests script them.
//
// Every modal call runs inside a ModalScope. A modal window runs an event
// loop of its own, so the program's timer keeps firing meanwhile; while any
// scope is open the timer starts no job (the identity chooser, for one, makes
// each identity current as the user picks it, before its password is known).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ntg {

// What the complaint window is given about one in-box or DelBox message.
struct ComplaintFields {
    std::string MessageText;      // the row's `header`
    std::string SenderText;       // its `from`
    std::string DateText;         // its `date` as the boxes show it
    std::int64_t AccountId = 0;   // its `idaccount`
    int MessageNumber = 0;        // its `messagenum`
    std::string OwnEmail;         // the `email` of the row's own account; empty when it is not found
    std::string OriginalSubject;  // its `subject`
};

// The two list pages whose rows are added in their grid.
enum class ListPage { Friends, BlackList };

class ActionWindows {
public:
    virtual ~ActionWindows() = default;

    // The identity chooser (modal). True when the user continued: the
    // identities table then stands on the chosen (or newly made) identity.
    // False when it was left or the fourth wrong password was typed.
    virtual bool ChooseIdentity() = 0;
    // Asks for the current password of `userName` (modal); nullopt when cancelled.
    virtual std::optional<std::string> AskCurrentPassword(const std::string& userName) = 0;
    // The change-password dialog (modal), which checks the repetition; the new
    // password as typed, or nullopt when cancelled.
    virtual std::optional<std::string> ChangePassword() = 0;
    // The settings window (modal).
    virtual void ShowSettings() = 0;
    // The rule dialog for a message header (modal).
    virtual void AddToFilter(const std::string& headerText) = 0;
    // The complaint window (modal).
    virtual void Complain(const ComplaintFields& fields) = 0;
    // The page starts a new row in its grid, which the user then types.
    virtual void EditNewRow(ListPage page) = 0;
    // Closes the main window, which ends the program.
    virtual void CloseMainWindow() = 0;
    // Opens a web address in the user's browser.
    virtual void OpenUrl(const std::string& url) = 0;
};

// How many modal windows are open now.
class ModalCount {
public:
    bool Open() const { return depth_ > 0; }
    int Depth() const { return depth_; }

private:
    friend class ModalScope;
    int depth_ = 0;
};

// Counts one modal window for as long as it lives.
class ModalScope {
public:
    explicit ModalScope(ModalCount& count) : count_(count) { ++count_.depth_; }
    ~ModalScope() { --count_.depth_; }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    ModalCount& count_;
};

} // namespace ntg
