#include "ntg/ui/list_frames.h"

#include "ntg/engine/actions/action_windows.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/settings/system_helpers.h"
#include "ntg/ui/command_actions.h"
#include "ntg/ui/translation.h"
#include "platform/dataset/table.h"
#include "platform/ui/action.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/messages.h"
#include "platform/ui/ownership.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace ntg {

namespace {

QPointer<ListFrame>& LivePage(ListPage page)
{
    static QPointer<ListFrame> friends;
    static QPointer<ListFrame> blackList;
    return page == ListPage::Friends ? friends : blackList;
}

ui::FileDialogOptions TextFileOptions()
{
    ui::FileDialogOptions options;
    options.filters = {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*.*)")};
    options.defaultSuffix = QStringLiteral("txt");
    return options;
}

// Delete alone, not held down: the key that removes an entry.
bool IsRemoveKey(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Delete && !key.isAutoRepeat() && !(key.modifiers() & Qt::ControlModifier);
}

} // namespace

ListFrame::ListFrame(ListPage page, DataModule& dm, const std::vector<ui::Action*>& dmActions, QObject* owner,
                     QWidget* parent)
    : QWidget(parent), list_(page == ListPage::Friends ? dm.cdsFriends : dm.cdsBlackList)
{
    const bool friends = page == ListPage::Friends;
    setObjectName(friends ? QStringLiteral("FriendsFrame") : QStringLiteral("BlackListFrame"));
    ui::Ownership::Own(owner, this);
    LivePage(page) = this;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    grid_ = new ui::DbGrid(this);
    grid_->setObjectName(QStringLiteral("RxDBGrid"));
    grid_->SetEditing(true);
    grid_->SetIndicator(true);
    grid_->SetMultiSelect(true);
    grid_->SetConfirmDelete(true);
    grid_->SetCancelOnExit(true);
    grid_->SetModel(new ui::DatasetModel(list_, {{"name", "Name", 320}}, grid_));
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->installEventFilter(this);
    layout->addWidget(grid_);

    ui::Action* add = ActionNamed(dmActions, friends ? "AddFriends" : "AddBlackList");
    remove_ = ActionNamed(dmActions, friends ? "FriendsRemove" : "BlackListRemove");
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 0, 4, 4);
    for (const auto& [name, action] : {std::pair{QStringLiteral("Add"), add}, {QStringLiteral("Remove"), remove_}}) {
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        ui::Bind(button, action);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu"));
    const auto item = [menu](const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    connect(item("Copy1", QStringLiteral("Copy")), &QAction::triggered, this, [this] { CopyRows(); });
    connect(item("Past1", QStringLiteral("Past")), &QAction::triggered, this, [this] { PasteRows(); });
    menu->addSeparator();
    connect(item("Selectall1", QStringLiteral("Select All")), &QAction::triggered, grid_, &QAbstractItemView::selectAll);
    menu->addSeparator();
    // The remove action's item, with a caption of its own as a menu item has.
    QAction* delete1 = item("Delete1", remove_->Caption());
    const auto follow = [delete1, remove = remove_] { delete1->setEnabled(remove->Enabled()); };
    follow();
    connect(remove_->qaction(), &QAction::changed, delete1, follow);
    connect(delete1, &QAction::triggered, remove_, [remove = remove_] { remove->Execute(); });
    menu->addSeparator();
    const auto addImport = [&] { connect(item("Import1", QStringLiteral("Import")), &QAction::triggered, this, [this] { ImportRows(); }); };
    const auto addExport = [&] { connect(item("Export1", QStringLiteral("Export")), &QAction::triggered, this, [this] { ExportRows(); }); };
    if (friends) {
        addImport();
        addExport();
    } else {
        addExport();
        addImport();
    }
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(grid_->viewport()->mapToGlobal(at)); });

    new FormTranslator(this);
    LoadComponents(this);
}

ListFrame::~ListFrame() = default;

ListFrame* ListFrame::Of(ListPage page)
{
    return LivePage(page);
}

FriendsFrame::FriendsFrame(DataModule& dm, const std::vector<ui::Action*>& dmActions, QObject* owner, QWidget* parent)
    : ListFrame(ListPage::Friends, dm, dmActions, owner, parent)
{
}

BlackListFrame::BlackListFrame(DataModule& dm, const std::vector<ui::Action*>& dmActions, QObject* owner,
                               QWidget* parent)
    : ListFrame(ListPage::BlackList, dm, dmActions, owner, parent)
{
}

bool ListFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Keys typed into a cell editor reach the grid too when the editor leaves
    // them: Delete removes the entry only while no editor is open.
    if (watched == grid_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        IsRemoveKey(*static_cast<QKeyEvent*>(event)) && !grid_->Editing()) {
        // The press must not open an editor that the release would then find.
        if (event->type() == QEvent::KeyRelease)
            remove_->Execute();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ListFrame::EditNewRow()
{
    grid_->AppendRow("name");
}

void ListFrame::ShowError(const std::string& text)
{
    ui::Messages().Show(ui::MessageKind::Error, QString(), QString::fromStdString(text), window());
}

void ListFrame::CopyRows()
{
    const std::string text = ClipboardTextOf(TableRowLines(list_, grid_->SelectedRows()));
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void ListFrame::PasteRows()
{
    ImportLines(RowLinesOf(QGuiApplication::clipboard()->text().toStdString()));
}

void ListFrame::ExportRows()
{
    const auto path = ui::Files().Save(TextFileOptions(), window());
    if (!path)
        return;
    std::string error;
    if (!ExportRowLines(path->toStdString(), TableRowLines(list_, grid_->SelectedRows()), &error))
        ShowError(error);
}

void ListFrame::ImportRows()
{
    const auto path = ui::Files().Open(TextFileOptions(), window());
    if (!path)
        return;
    std::string error;
    const auto lines = ReadRowLines(path->toStdString(), &error);
    if (!lines) {
        ShowError(error);
        return;
    }
    ImportLines(*lines);
}

void ListFrame::ImportLines(const std::vector<std::string>& lines)
{
    // A name being typed is stored first, or the import waits for it.
    if (!grid_->PostEdit())
        return;
    const TableImport imported = ImportTableRows(list_, lines);
    if (!imported.error.empty())
        ShowError(imported.error);
}

} // namespace ntg
