#include "ntg/ui/inbox_frame.h"

#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/ui/command_actions.h"
#include "ntg/ui/translation.h"
#include "platform/dataset/table.h"
#include "platform/mime/mime.h"
#include "platform/text/text.h"
#include "platform/ui/action.h"
#include "platform/ui/messages.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ntg {

namespace {

using dataset::RowId;

std::vector<ui::GridColumn> InBoxColumns()
{
    return {{"Selected", "#", 22},      {"attachment", "@", 22}, {"from", "From", 180},
            {"to", "To", 150},          {"subject", "Subject", 240}, {"size", "Size", 64},
            {"date", "Date", 150},      {"organization", "Organization", 130}};
}

// The addresses of `senders` (From texts) that `list` lacks, each once: the
// first spelling of an address stands for every spelling of it.
std::vector<std::string> NewAddresses(const dataset::Table& list, const std::vector<std::string>& senders)
{
    std::vector<std::string> addresses;
    for (const std::string& from : senders) {
        std::string address = mime::ExtractAddress(from);
        // A blank name is no entry: the list would refuse it.
        if (address.empty() || list.Find("name", dataset::Value(address), dataset::Match::IgnoreCase))
            continue;
        if (std::none_of(addresses.begin(), addresses.end(),
                         [&](const std::string& taken) { return text::SameText(taken, address); }))
            addresses.push_back(std::move(address));
    }
    return addresses;
}

} // namespace

SortState& InboxFrame::Sort()
{
    static SortState state;
    return state;
}

InboxFrame::InboxFrame(DataModule& dm, EngineActions& actions, const std::vector<ui::Action*>& dmActions,
                       QObject* owner, QWidget* parent)
    : MessageBoxFrame(dm, actions, MessageBox::InBox, Sort(), InBoxColumns(), owner, parent)
{
    setObjectName(QStringLiteral("InboxFrame"));

    // The account tabs on a thin panel above the grid.
    auto* panel = new QWidget(this);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(2, 2, 2, 0);
    tabs_ = new QTabBar(panel);
    tabs_->setObjectName(QStringLiteral("InboxTabControl"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->addTab(QStringLiteral("All"));
    panelLayout->addWidget(tabs_);
    panelLayout->addStretch();
    PageLayout()->insertWidget(0, panel);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (!buildingTabs_)
            FilterByTab(index);
    });

    pageActions_ = CommandActions(this, actions.InboxFrame());
    CommandSet& commands = actions.InboxFrame();
    commands["Move2DelBox"].execute = [this] { Move2DelBox(); };
    commands["Add2Friends"].execute = [this] { AddSenders(ListPage::Friends); };
    commands["Add2Blacklist"].execute = [this] { AddSenders(ListPage::BlackList); };
    commands["SelectAll"].execute = [this] { MarkAll(true); };
    commands["UnSelectAll"].execute = [this] { MarkAll(false); };
    commands["SendErrorMsg"].execute = [this] { SendErrorMessages(false); };
    commands["SendErrorMsgAndDel"].execute = [this] { SendErrorMessages(true); };
    SetBulkErrorWindow(nullptr);

    ui::Action* addToFilter = ActionNamed(dmActions, "AddToFilter");
    ui::Action* retrieveBody = ActionNamed(dmActions, "RetrieveBody");
    ui::Action* complain = ActionNamed(dmActions, "Complain");
    AddButton(QStringLiteral("btnAddToFilter"), addToFilter);
    AddButton(QStringLiteral("btnAdd2Friends"), PageAction("Add2Friends"));
    AddButton(QStringLiteral("btnAdd2BlackList"), PageAction("Add2Blacklist"));
    AddButton(QStringLiteral("btnRetriveBody"), retrieveBody);
    AddButton(QStringLiteral("btnMove2DelBox"), PageAction("Move2DelBox"));
    AddButton(QStringLiteral("btnComplaint"), complain);

    QMenu* menu = PopupMenu();
    menu->addAction(addToFilter->qaction());
    menu->addAction(PageAction("Add2Friends")->qaction());
    menu->addAction(PageAction("Add2Blacklist")->qaction());
    menu->addAction(retrieveBody->qaction());
    menu->addSeparator();
    menu->addAction(PageAction("Move2DelBox")->qaction());
    menu->addSeparator();
    menu->addAction(complain->qaction());
    menu->addSeparator();
    menu->addAction(PageAction("SelectAll")->qaction());
    menu->addAction(PageAction("UnSelectAll")->qaction());
    menu->addSeparator();
    menu->addAction(PageAction("SendErrorMsg")->qaction());
    menu->addAction(PageAction("SendErrorMsgAndDel")->qaction());
    menu->addSeparator();
    addToAddressBook_ = menu->addAction(QStringLiteral("Add to AddressBook"));
    addToAddressBook_->setObjectName(QStringLiteral("AddToAddressBook"));
    connect(addToAddressBook_, &QAction::triggered, this, [this] { AddToAddressBook(); });
    SetNewContactStarter(nullptr);

    translator_->translator().OnLanguageChanged = [this](Language) { TranslatorLanguageChanged(); };
    LoadComponents(this);
}

InboxFrame::~InboxFrame()
{
    for (Command* command : actions_.InboxFrame().All())
        command->execute = nullptr;
}

ui::Action* InboxFrame::PageAction(std::string_view name) const
{
    return ActionNamed(pageActions_, name);
}

void InboxFrame::SetBulkErrorWindow(BulkErrorWindow* window)
{
    bulkErrorWindow_ = window;
    PageAction("SendErrorMsg")->SetVisible(window != nullptr);
    PageAction("SendErrorMsgAndDel")->SetVisible(window != nullptr);
}

void InboxFrame::SetNewContactStarter(NewContactStarter* starter)
{
    newContactStarter_ = starter;
    addToAddressBook_->setVisible(starter != nullptr);
}

void InboxFrame::TranslatorLanguageChanged()
{
    // Translators of windows made later run this while the page may be half built.
    if (tabs_ && tabs_->count() > 0)
        tabs_->setTabText(0, Text("InboxFrameTabControl", "All"));
}

// --- Account tabs ---------------------------------------------------------------------

void InboxFrame::BuildAccountTabs()
{
    buildingTabs_ = true;
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    tabs_->addTab(Text("InboxFrameTabControl", "All"));
    const dataset::Table& accounts = dm_.cdsAccounts;
    for (const RowId row : accounts.AllRows()) {
        if (accounts.Field(row, "identity").AsInteger() != dm_.IdentityId)
            continue;
        // The tab keeps the id: two accounts may share a description.
        const int tab = tabs_->addTab(QString::fromStdString(accounts.Field(row, "description").AsText()));
        tabs_->setTabData(tab, QVariant::fromValue<qlonglong>(accounts.Field(row, "id").AsInteger()));
    }
    tabs_->setCurrentIndex(0);
    buildingTabs_ = false;
    Box().ClearFilter();
    RecountMarks();
}

void InboxFrame::FilterByTab(int index)
{
    const QVariant account = index > 0 ? tabs_->tabData(index) : QVariant();
    if (account.isValid())
        Box().SetFilter("idaccount", dataset::Value(static_cast<std::int64_t>(account.toLongLong())));
    else
        Box().ClearFilter();
    RecountMarks();
}

// --- Commands ----------------------------------------------------------------------------

void InboxFrame::Move2DelBox()
{
    MoveRows(dm_.cdsDelBox, Text("ntgInBox.MovedFrom", "Moved from InBox").toStdString());
}

void InboxFrame::AddSenders(ListPage list)
{
    const bool friends = list == ListPage::Friends;
    dataset::Table& target = friends ? dm_.cdsFriends : dm_.cdsBlackList;
    std::vector<std::string> senders;
    for (const RowId row : CommandRows())
        senders.push_back(Box().Field(row, "from").AsText());
    const std::vector<std::string> addresses = NewAddresses(target, senders);

    if (addresses.empty()) {
        ui::Messages().Show(ui::MessageKind::Information, Text("ntgInBox.Information", "Information"),
                            friends ? Text("ntgInBox.NoNewEMail4Friends", "No new e-mail addresses for adding to friend list")
                                    : Text("ntgInBox.NoNewEMail4BlackList", "No new e-mail addresses for add to Black List"));
        return;
    }
    QString joined;
    for (const std::string& address : addresses)
        joined += (joined.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(address);
    QString question = friends ? Text("ntgInBox.QuestionAddToFriends", "Do you want to add e-mail addresses <%emails> to friends")
                               : Text("ntgInBox.QuestionAddToBlacklist", "Add follow e-mail addresses <%emails> in to Black List");
    const QString placeholder = QStringLiteral("<%emails>");
    if (const qsizetype at = question.indexOf(placeholder); at >= 0)
        question.replace(at, placeholder.size(), joined);
    if (!ui::Messages().YesNo(Text("ntgInBox.Question", "Question"), question, window()))
        return;

    // One post per address; the table writes its file after each.
    for (const std::string& address : addresses) {
        dataset::Record row = target.NewRecord();
        row.Set("name", address);
        const dataset::PostResult posted = target.Append(std::move(row));
        const std::string& problem = !posted ? posted.message : posted.save_error;
        if (!posted || !problem.empty()) {
            if (!problem.empty())
                ui::Messages().Show(ui::MessageKind::Error, Text("Error", "Error"), QString::fromStdString(problem),
                                    window());
            return;
        }
    }
}

void InboxFrame::SendErrorMessages(bool thenMove)
{
    if (!bulkErrorWindow_)
        return;
    bulkErrorWindow_->ShowForInBox(this);
    if (thenMove)
        PageAction("Move2DelBox")->Execute();
}

void InboxFrame::AddToAddressBook()
{
    const auto row = Box().Current();
    if (!row || !newContactStarter_)
        return;
    const std::string from = Box().Field(*row, "from").AsText();
    newContactStarter_->NewContact(mime::ExtractAddress(from), mime::ExtractDisplayName(from));
}

} // namespace ntg
