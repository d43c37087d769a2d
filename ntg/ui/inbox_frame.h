// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The in-box page (InboxFrame): the messages the last check accepted, with a
// tab per account of the logged-in identity ("All" first), the header of the
// current message under the grid, and the commands on the message or on the
// marked messages: add the senders to the friends list or the black list,
// move to the DelBox, mark or unmark all, send error messages, add the sender
// to the address book. The engine's data-change handler of the in-box
// switches the page's actions (EngineActions::InboxFrame()); the page gives
// them what they execute. The main window places the page in its work area.
#pragma once

#include "ntg/ui/message_box_frame.h"

#include <string>
#include <string_view>
#include <vector>

class QAction;
class QTabBar;

namespace ntg {

enum class ListPage;

// The bulk error-message window ("Send error messages"), built elsewhere.
class BulkErrorWindow {
public:
    virtual ~BulkErrorWindow() = default;
    // Shows the window over the marked in-box rows, modally, owned by `page`;
    // returns when it has closed.
    virtual void ShowForInBox(QWidget* page) = 0;
};

// The address book's "New Contact", built elsewhere.
class NewContactStarter {
public:
    virtual ~NewContactStarter() = default;
    // Sets the book's pending address and name, then runs its "New Contact".
    virtual void NewContact(const std::string& email, const std::string& name) = 0;
};

class InboxFrame : public MessageBoxFrame {
    Q_OBJECT
public:
    // `dmActions` are the window actions of the engine module's commands
    // (CommandActions over EngineActions::Commands()); the page's buttons and
    // menu use "AddToFilter", "RetrieveBody" and "Complain" of them. The page
    // registers under `owner` (nullptr: the application) as "InboxFrame".
    InboxFrame(DataModule& dm, EngineActions& actions, const std::vector<ui::Action*>& dmActions,
               QObject* owner = nullptr, QWidget* parent = nullptr);
    ~InboxFrame() override;

    // The sort order of every in-box page.
    static SortState& Sort();

    // "All", then one tab per account of the logged-in identity (its
    // description; the tab keeps the account's id), the filter off. The
    // engine calls it after each check (StatusViews::RebuildAccountTabs).
    void BuildAccountTabs();
    QTabBar* AccountTabs() const { return tabs_; }

    // The windows behind "Send error message" and "Add to AddressBook"; their
    // menu items are shown only while one is set (nullptr: none).
    void SetBulkErrorWindow(BulkErrorWindow* window);
    void SetNewContactStarter(NewContactStarter* starter);

    // The page's actions, by name: Move2DelBox, Add2Friends, Add2Blacklist,
    // SelectAll, UnSelectAll, SendErrorMsg, SendErrorMsgAndDel.
    ui::Action* PageAction(std::string_view name) const;

private:
    void Move2DelBox();
    // Add2Friends and Add2Blacklist: the senders of the command rows that the
    // list lacks, each once, after the user agreed.
    void AddSenders(ListPage list);
    void SendErrorMessages(bool thenMove);
    void AddToAddressBook();
    // Tab change: tab 0 shows every account, another tab the account it keeps.
    void FilterByTab(int index);
    void TranslatorLanguageChanged();

    QTabBar* tabs_ = nullptr;
    QAction* addToAddressBook_ = nullptr;
    std::vector<ui::Action*> pageActions_;
    BulkErrorWindow* bulkErrorWindow_ = nullptr;
    NewContactStarter* newContactStarter_ = nullptr;
    bool buildingTabs_ = false;
};

} // namespace ntg
