#include "postkeep/ui/accounts_list.h"

#include "ntg/ui/translation.h"
#include "platform/ui/action.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/messages.h"
#include "postkeep/app.h"

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace postkeep {

namespace {

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

const QStringList kExportFilters{QStringLiteral("Quillmere Export Files (*.qme)"), QStringLiteral("*.* (*)")};

// Fills the list with the users that pass `keep`, remembering their logins.
void FillUsers(QListWidget* list, std::vector<std::string>& logins, const LocalUsers& users,
               const std::function<bool(const TLocalUser&)>& keep)
{
    list->clear();
    logins.clear();
    for (const TLocalUser& user : users) {
        if (!keep(user))
            continue;
        list->addItem(Q(user.DisplayName()));
        logins.push_back(user.Login());
    }
}

} // namespace

// ---------------------------------------------------------------- users list

TAccountsListForm::TAccountsListForm(PostkeepApp& app, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent), app_(app)
{
    setObjectName(QStringLiteral("AccountsListForm"));
    setWindowTitle(QStringLiteral("AccountsListForm"));
    SetPosition(ui::Position::MainFormCenter);
    auto* layout = new QHBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Accounts"), this);
    group->setObjectName(QStringLiteral("AccountsGroup"));
    auto* groupLayout = new QVBoxLayout(group);
    list_ = new QListWidget(group);
    list_->setObjectName(QStringLiteral("AccountsList"));
    list_->setMinimumSize(260, 200);
    groupLayout->addWidget(list_);
    layout->addWidget(group);
    auto* buttons = new QVBoxLayout;
    auto* ok = NamedButton("OKButton", QStringLiteral("OK"), this);
    auto* cancel = NamedButton("CancelButton", QStringLiteral("Cancel"), this);
    auto* create = NamedButton("NewButton", QStringLiteral("New"), this);
    auto* remove = NamedButton("DeleteButton", QStringLiteral("Delete"), this);
    auto* exportButton = NamedButton("ExportButton", QStringLiteral("Export"), this);
    auto* importButton = NamedButton("ImportButton", QStringLiteral("Import"), this);
    for (QPushButton* button : {ok, cancel, create, remove, exportButton, importButton})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* importMenu = new QMenu(this);
    importMenu->setObjectName(QStringLiteral("ImportMenu"));
    QAction* fromNtg = importMenu->addAction(QStringLiteral("Import from Nettlegard"));
    fromNtg->setObjectName(QStringLiteral("ImportFromNTG"));
    QAction* fromPostkeep = importMenu->addAction(QStringLiteral("Import from Postkeep"));
    fromPostkeep->setObjectName(QStringLiteral("ImportFromPostkeep"));

    SetDefaultButton(ok);
    SetModalResult(cancel, ui::ModalResult::Cancel);
    SetCancelButton(cancel);
    translator_ = new ntg::FormTranslator(this);
    Loaded();

    ChooseFolder = [this](const QString& caption) -> std::optional<std::string> {
        const QString folder = QFileDialog::getExistingDirectory(this, caption);
        if (folder.isEmpty())
            return std::nullopt;
        return folder.toStdString();
    };
    connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Ok(); });
    connect(create, &QPushButton::clicked, this, [this] { CloseModal(ui::ModalResult::Yes); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { Export(); });
    connect(importButton, &QPushButton::clicked, this, [importMenu] { importMenu->popup(QCursor::pos()); });
    connect(fromNtg, &QAction::triggered, this, [this] { ImportFromNTG(); });
    connect(fromPostkeep, &QAction::triggered, this, [this] { ImportFromPostkeep(); });
    Refresh();
}

void TAccountsListForm::Refresh()
{
    FillUsers(list_, logins_, *app_.Users().Snapshot(), [](const TLocalUser&) { return true; });
}

void TAccountsListForm::Report(const QString& text, bool error)
{
    ui::Messages().Show(error ? ui::MessageKind::Error : ui::MessageKind::Information, windowTitle(), text, this);
}

void TAccountsListForm::Ok()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(logins_.size()))
        return;
    selected_ = logins_[static_cast<std::size_t>(row)];
    CloseModal(ui::ModalResult::Ok);
}

void TAccountsListForm::DeleteSelected()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(logins_.size()))
        return;
    const std::string login = logins_[static_cast<std::size_t>(row)];
    std::string error;
    if (!app_.Users().Edit(
            [&login](LocalUsers& users) {
                const TLocalUser* found = FindByLogin(users, login);
                users.erase(std::remove_if(users.begin(), users.end(),
                                           [found](const TLocalUser& user) { return &user == found; }),
                            users.end());
            },
            &error))
        Report(Q(error), true);
    Refresh();
}

void TAccountsListForm::Export()
{
    ui::FileDialogOptions options;
    options.filters = kExportFilters;
    options.defaultSuffix = QStringLiteral("qme");
    options.fileName = QStringLiteral("export");
    const auto file = ui::Files().Save(options, this);
    if (!file)
        return;
    std::string error;
    // An empty list deletes the file.
    if (!SaveUsersFile(file->toStdString(), *app_.Users().Snapshot(), app_.Users().Key(), &error))
        Report(Q(error), true);
}

void TAccountsListForm::ImportFromPostkeep()
{
    ui::FileDialogOptions options;
    options.filters = kExportFilters;
    options.defaultSuffix = QStringLiteral("qme");
    const auto file = ui::Files().Open(options, this);
    if (!file)
        return;
    std::string error;
    const UsersLoad load = LoadUsersFile(file->toStdString(), app_.Users().Key(), &error);
    if (load.Result != ntg::CollectionLoad::Complete && load.Users.empty()) {
        Report(Q(error.empty() ? "Not an export file: " + file->toStdString() : error), true);
        return;
    }
    // Saved where the list was loaded from (the store's own file).
    if (!app_.Users().Edit(
            [&load](LocalUsers& users) { users.insert(users.end(), load.Users.begin(), load.Users.end()); }, &error))
        Report(Q(error), true);
    Refresh();
}

void TAccountsListForm::ImportFromNTG()
{
    const auto folder =
        ChooseFolder(translator_->Text("AccountsListForm.ImportBrowseCaption", "Please select NTG location"));
    if (!folder) {
        Refresh();
        return;
    }
    const auto& connections = app_.Connections().Items;
    ClientImport import =
        ImportFromClient(*folder, app_.Folders(), connections.empty() ? std::string() : connections.front().Name);
    std::string error;
    if (!import.Error.empty()) {
        Report(Q(import.Error), true);
    } else if (!import.Users.empty() &&
               !app_.Users().Edit(
                   [&import](LocalUsers& users) {
                       users.insert(users.end(), import.Users.begin(), import.Users.end());
                   },
                   &error)) {
        Report(Q(error), true);
    }
    if (!import.Skipped.empty()) {
        QString names;
        for (const std::string& name : import.Skipped)
            names += QStringLiteral("\n") + Q(name);
        Report(translator_->Text("AccountsListForm.ImportSkipped",
                                 "These identities were not imported: their user names are no valid mailbox names "
                                 "(letters, digits, \".\", \"_\" and \"-\"):") +
                   names,
               false);
    }
    Refresh();
}

// ---------------------------------------------------------------- deleted-mail picker

TAccountsListDeletedForm::TAccountsListDeletedForm(PostkeepApp& app, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent), app_(app)
{
    setObjectName(QStringLiteral("AccountsListDeletedForm"));
    setWindowTitle(QStringLiteral("Accounts List"));
    SetPosition(ui::Position::MainFormCenter);
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("AccountsList"));
    list_->setMinimumSize(260, 180);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = NamedButton("OKButton", QStringLiteral("Ok"), this);
    auto* cancel = NamedButton("CancelButton", QStringLiteral("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    SetDefaultButton(ok);
    SetModalResult(cancel, ui::ModalResult::Cancel);
    SetCancelButton(cancel);
    translator_ = new ntg::FormTranslator(this);
    Loaded();

    connect(ok, &QPushButton::clicked, this, [this] { OpenSelected(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
    FillUsers(list_, logins_, *app_.Users().Snapshot(), [](const TLocalUser& user) { return user.Box.SaveSpam; });
}

void TAccountsListDeletedForm::OpenSelected()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(logins_.size()))
        return;
    // The row's own user, whatever users without kept mail stand between.
    const auto user = app_.Users().FindByLogin(logins_[static_cast<std::size_t>(row)]);
    if (!user)
        return;
    TDeletedMailForm window(*user, this, this);
    window.ShowModal();
}

// ---------------------------------------------------------------- deleted mail

namespace {
enum DeletedColumn { IconColumn, DateColumn, FromColumn, SubjectColumn, PathColumn };
}

TDeletedMailForm::TDeletedMailForm(const TLocalUser& user, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent), user_(user)
{
    setObjectName(QStringLiteral("DeletedMailForm"));
    setWindowTitle(QStringLiteral("Deleted Mail"));
    SetPosition(ui::Position::MainFormCenter);
    resize(620, 360);
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("DeletedList"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels(
        {QString(), QStringLiteral("Date"), QStringLiteral("From"), QStringLiteral("Subject"), QString()});
    list_->setColumnHidden(PathColumn, true);
    list_->setColumnWidth(IconColumn, 28);
    list_->setColumnWidth(DateColumn, 130);
    list_->setColumnWidth(FromColumn, 180);
    layout->addWidget(list_);

    move_ = new QAction(QStringLiteral("Move to InBox"), this);
    move_->setObjectName(QStringLiteral("MoveToInBox"));
    delete_ = new QAction(QStringLiteral("Delete"), this);
    delete_->setObjectName(QStringLiteral("DeleteMessage"));
    deleteAll_ = new QAction(QStringLiteral("Delete All"), this);
    deleteAll_->setObjectName(QStringLiteral("DeleteAllMessages"));
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* buttons = new QHBoxLayout;
    for (const auto& [each, name] : {std::pair{move_, "MoveButton"}, std::pair{delete_, "DeleteButton"},
                                     std::pair{deleteAll_, "DeleteAllButton"}}) {
        QAction* const action = each;
        list_->addAction(action);
        auto* button = NamedButton(name, action->text(), this);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] {
            button->setEnabled(action->isEnabled());
            button->setText(action->text());
        });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* cancel = NamedButton("CancelButton", QStringLiteral("Cancel"), this);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    SetModalResult(cancel, ui::ModalResult::Cancel);
    SetCancelButton(cancel);
    translator_ = new ntg::FormTranslator(this);
    Loaded();

    for (int column = DateColumn; column <= SubjectColumn; ++column)
        list_->headerItem()->setText(
            column, translator_->Text("DeletedMailForm.DeletedList.Columns[" + std::to_string(column) + "].Caption",
                                      list_->headerItem()->text(column).toStdString()));
    connect(move_, &QAction::triggered, this, [this] { MoveToInBox(); });
    connect(delete_, &QAction::triggered, this, [this] { DeleteOne(); });
    connect(deleteAll_, &QAction::triggered, this, [this] { DeleteAll(); });
}

void TDeletedMailForm::OnShow()
{
    list_->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    const QString format = QLocale().dateTimeFormat(QLocale::ShortFormat);
    for (const DeletedMessage& message : ListDeletedMail(user_.Box.DeletedFolder())) {
        auto* item = new QTreeWidgetItem(list_);
        item->setIcon(IconColumn, icon);
        if (message.Date)
            item->setText(DateColumn, QLocale().toString(
                                          QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*message.Date)), format));
        item->setText(FromColumn, Q(message.From));
        item->setText(SubjectColumn, Q(message.Subject));
        item->setText(PathColumn, Q(message.File.string()));
    }
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    UpdateActions();
}

std::filesystem::path TDeletedMailForm::FileOf(int row) const
{
    return list_->topLevelItem(row)->text(PathColumn).toStdString();
}

void TDeletedMailForm::UpdateActions()
{
    const bool rows = list_->topLevelItemCount() > 0;
    for (QAction* action : {move_, delete_, deleteAll_})
        action->setEnabled(rows);
}

void TDeletedMailForm::MoveToInBox()
{
    const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    if (row < 0)
        return;
    std::string error;
    if (!postkeep::MoveToInbox(user_.Box, FileOf(row), &error)) {
        ui::Messages().Show(ui::MessageKind::Error, windowTitle(), Q(error), this);
        return;
    }
    delete list_->takeTopLevelItem(row);
    UpdateActions();
}

void TDeletedMailForm::DeleteOne()
{
    const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    if (row < 0)
        return;
    if (!ui::Messages().YesNo(translator_->Text("DeletedMailForm.DeleteMessage", "Delete message ?"),
                              translator_->Text("Are_you_sure", "Are you sure?"), this))
        return;
    std::error_code ec;
    std::filesystem::remove(FileOf(row), ec);
    delete list_->takeTopLevelItem(row);
    UpdateActions();
}

void TDeletedMailForm::DeleteAll()
{
    if (!ui::Messages().YesNo(translator_->Text("DeletedMailForm.DeleteAllMessage", "Delete ALL message ?"),
                              translator_->Text("Are_you_sure", "Are you sure?"), this))
        return;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        std::error_code ec;
        std::filesystem::remove(FileOf(row), ec);
    }
    list_->clear();
    UpdateActions();
}

} // namespace postkeep
