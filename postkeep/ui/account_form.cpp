#include "postkeep/ui/account_form.h"

#include "ntg/ui/translation.h"
#include "platform/ui/messages.h"
#include "postkeep/app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace postkeep {

namespace {

QLineEdit* NamedEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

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

std::string S(const QString& text)
{
    return text.toStdString();
}

// The columns of the accounts list; Password, Port and Size are kept but not shown.
enum Column { ServerColumn, LoginColumn, PasswordColumn, EnabledColumn, ConnectionColumn, PortColumn, SizeColumn };

} // namespace

// ---------------------------------------------------------------- password

TSetPasswordForm::TSetPasswordForm(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("SetPasswordForm"));
    setWindowTitle(QStringLiteral("Set password"));
    SetPosition(ui::Position::MainFormCenter);
    auto* layout = new QFormLayout(this);
    password_ = NamedEdit("Password", this);
    password_->setEchoMode(QLineEdit::Password);
    confirm_ = NamedEdit("Confirm", this);
    confirm_->setEchoMode(QLineEdit::Password);
    auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
    passwordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    auto* confirmLabel = new QLabel(QStringLiteral("Confirm"), this);
    confirmLabel->setObjectName(QStringLiteral("ConfirmLabel"));
    layout->addRow(passwordLabel, password_);
    layout->addRow(confirmLabel, confirm_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = NamedButton("OKBtn", QStringLiteral("OK"), this);
    auto* cancel = NamedButton("CancelBtn", QStringLiteral("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addRow(buttons);
    SetDefaultButton(ok);
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    SetModalResult(cancel, ui::ModalResult::Cancel);
    SetCancelButton(cancel);
    translator_ = new ntg::FormTranslator(this);
    Loaded();
}

std::string TSetPasswordForm::Password() const
{
    return S(password_->text());
}

void TSetPasswordForm::OkClick()
{
    if (password_->text() != confirm_->text()) {
        ui::Messages().Show(ui::MessageKind::Error, QStringLiteral("Error"),
                            translator_->Text("Password_not_match", "The password do not match !"), this);
        return;
    }
    if (password_->text().toUtf8().size() > static_cast<qsizetype>(kMaxDialogText) ||
        !IsStorableText(S(password_->text()))) {
        ui::Messages().Show(ui::MessageKind::Error, QStringLiteral("Error"),
                            translator_->Text("Password_not_storable",
                                              "The password is too long or holds characters that cannot be stored."),
                            this);
        return;
    }
    CloseModal(ui::ModalResult::Ok);
}

// ---------------------------------------------------------------- folder dialog

std::optional<std::string> BrowseForFolder(QWidget* owner)
{
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("FolderBrowser"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    std::optional<std::string> created;
    auto* newFolder = new QPushButton(QStringLiteral("New Folder"), &dialog);
    newFolder->setObjectName(QStringLiteral("NewFolderButton"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(newFolder, grid->rowCount(), 0);
    QObject::connect(newFolder, &QPushButton::clicked, &dialog, [&dialog, &created] {
        bool ok = false;
        const QString name = QInputDialog::getText(&dialog, QStringLiteral("Create new folder"), QStringLiteral("Name"),
                                                   QLineEdit::Normal, QStringLiteral("New Folder"), &ok);
        if (!ok || name.isEmpty())
            return;
        const QStringList selected = dialog.selectedFiles();
        const std::filesystem::path base =
            S(selected.isEmpty() ? dialog.directory().absolutePath() : selected.first());
        const std::filesystem::path path = base / S(name);
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec || !std::filesystem::is_directory(path)) {
            ui::Messages().Show(ui::MessageKind::Error, QStringLiteral("Error"), QStringLiteral("Can't create folder"),
                                &dialog);
            return;
        }
        created = path.string();
        dialog.reject();
    });
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return S(dialog.selectedFiles().first());
    return created;
}

// ---------------------------------------------------------------- account editor

TAccountForm::TAccountForm(PostkeepApp& app, QObject* owner, QWidget* parent) : ui::Form(owner, parent), app_(app)
{
    setObjectName(QStringLiteral("AccountForm"));
    setWindowTitle(QStringLiteral("Account Editor"));
    SetPosition(ui::Position::MainFormCenter);
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(pages_);

    // "Account"
    auto* accountPage = new QWidget;
    accountPage->setObjectName(QStringLiteral("TabSheet1"));
    auto* accountLayout = new QVBoxLayout(accountPage);
    auto* personal = new QGroupBox(QStringLiteral("Personal information"), accountPage);
    personal->setObjectName(QStringLiteral("PersonalInformation"));
    auto* personalLayout = new QFormLayout(personal);
    fullName_ = NamedEdit("FullName", personal);
    mailBox_ = NamedEdit("MailBox", personal);
    auto* fullNameLabel = new QLabel(QStringLiteral("Full name"), personal);
    fullNameLabel->setObjectName(QStringLiteral("FullNameLabel"));
    auto* mailBoxLabel = new QLabel(QStringLiteral("MailBox"), personal);
    mailBoxLabel->setObjectName(QStringLiteral("MailBoxLabel"));
    personalLayout->addRow(fullNameLabel, fullName_);
    personalLayout->addRow(mailBoxLabel, mailBox_);
    auto* setPassword = NamedButton("SetPasswordButton", QStringLiteral("Set password"), personal);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(setPassword);
    passwordRow->addStretch();
    personalLayout->addRow(QString(), passwordRow);
    accountLayout->addWidget(personal);
    accountLayout->addStretch();
    pages_->addTab(accountPage, QStringLiteral("Account"));

    // "MailBox"
    auto* boxPage = new QWidget;
    boxPage->setObjectName(QStringLiteral("TabSheet2"));
    auto* boxLayout = new QVBoxLayout(boxPage);
    auto* storage = new QGroupBox(QStringLiteral("Mail storage information"), boxPage);
    storage->setObjectName(QStringLiteral("MailStorageInformation"));
    auto* storageLayout = new QGridLayout(storage);
    auto* dirLabel = new QLabel(QStringLiteral("Message directory"), storage);
    dirLabel->setObjectName(QStringLiteral("MessageDirLabel"));
    messageDir_ = NamedEdit("MessageDir", storage);
    auto* browse = NamedButton("MessageDirBrowsButton", QStringLiteral("Browse"), storage);
    saveSpam_ = new QCheckBox(QStringLiteral("Save Spam-Mail"), storage);
    saveSpam_->setObjectName(QStringLiteral("cbDeletedMail"));
    storageLayout->addWidget(dirLabel, 0, 0, 1, 2);
    storageLayout->addWidget(messageDir_, 1, 0);
    storageLayout->addWidget(browse, 1, 1);
    storageLayout->addWidget(saveSpam_, 2, 0, 1, 2);
    boxLayout->addWidget(storage);
    boxLayout->addStretch();
    pages_->addTab(boxPage, QStringLiteral("MailBox"));

    // "MultiPOP"
    auto* popPage = new QWidget;
    popPage->setObjectName(QStringLiteral("TabSheet3"));
    auto* popLayout = new QVBoxLayout(popPage);
    auto* collection = new QGroupBox(QStringLiteral("MultiPOP mail collection"), popPage);
    collection->setObjectName(QStringLiteral("MultiPOPMailCollection"));
    auto* collectionLayout = new QVBoxLayout(collection);
    accounts_ = new QTreeWidget(collection);
    accounts_->setObjectName(QStringLiteral("MultiPOPAccounts"));
    accounts_->setRootIsDecorated(false);
    accounts_->setHeaderLabels({QStringLiteral("Server"), QStringLiteral("Login"), QStringLiteral("Password"),
                                QStringLiteral("Enabled"), QStringLiteral("Connection"), QStringLiteral("Port"),
                                QStringLiteral("Size")});
    for (const int hidden : {PasswordColumn, PortColumn, SizeColumn})
        accounts_->setColumnHidden(hidden, true);
    accounts_->setMinimumHeight(100);
    accounts_->setColumnWidth(ServerColumn, 130);
    accounts_->setColumnWidth(LoginColumn, 90);
    accounts_->setColumnWidth(EnabledColumn, 60);
    // The last shown column takes the rest; the hidden ones after it take nothing.
    accounts_->header()->setStretchLastSection(false);
    accounts_->header()->setSectionResizeMode(ConnectionColumn, QHeaderView::Stretch);
    collectionLayout->addWidget(accounts_);
    auto* fields = new QFormLayout;
    enableThis_ = new QCheckBox(QStringLiteral("Enable this entry"), collection);
    enableThis_->setObjectName(QStringLiteral("EnableThis"));
    enableThis_->setChecked(true);
    fields->addRow(enableThis_);
    server_ = NamedEdit("MultiPOPServer", collection);
    serverPort_ = NamedEdit("MultiPOPServerPort", collection);
    serverPort_->setText(QStringLiteral("110"));
    serverPort_->setMaximumWidth(80);
    login_ = NamedEdit("MultiPOPLogin", collection);
    accountPassword_ = NamedEdit("MultiPOPPassword", collection);
    accountPassword_->setEchoMode(QLineEdit::Password);
    connection_ = new QComboBox(collection);
    connection_->setObjectName(QStringLiteral("Connection"));
    maxSize_ = NamedEdit("MultiPOPMaxSize", collection);
    maxSize_->setText(QStringLiteral("0"));
    maxSize_->setMaximumWidth(80);
    auto label = [collection](const char* name, const QString& text) {
        auto* l = new QLabel(text, collection);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    fields->addRow(label("ServerLabel", QStringLiteral("Server")), server_);
    fields->addRow(label("PortLabel", QStringLiteral("Port")), serverPort_);
    fields->addRow(label("LoginLabel", QStringLiteral("Login")), login_);
    fields->addRow(label("PasswordLabel", QStringLiteral("Password")), accountPassword_);
    fields->addRow(label("ConnectionLabel", QStringLiteral("Connection")), connection_);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(maxSize_);
    sizeRow->addWidget(label("KBLabel", QStringLiteral("KB")));
    sizeRow->addStretch();
    fields->addRow(label("MaxSizeLabel", QStringLiteral("Don't download messages larger then")), sizeRow);
    collectionLayout->addLayout(fields);
    auto* rowButtons = new QHBoxLayout;
    auto* add = NamedButton("AddButton", QStringLiteral("Add"), collection);
    remove_ = NamedButton("RemoveButton", QStringLiteral("Remove"), collection);
    apply_ = NamedButton("ApplyButton", QStringLiteral("Apply"), collection);
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove_);
    rowButtons->addWidget(apply_);
    rowButtons->addStretch();
    collectionLayout->addLayout(rowButtons);
    popLayout->addWidget(collection);
    pages_->addTab(popPage, QStringLiteral("MultiPOP"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = NamedButton("OKButton", QStringLiteral("OK"), this);
    auto* cancel = NamedButton("CancelButton", QStringLiteral("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    SetModalResult(cancel, ui::ModalResult::Cancel);
    SetCancelButton(cancel);

    translator_ = new ntg::FormTranslator(this);
    Loaded();

    for (int column = 0; column <= PortColumn; ++column)
        accounts_->headerItem()->setText(
            column, translator_->Text("AccountForm.MultiPOPAccounts.Columns[" + std::to_string(column) + "].Caption",
                                      S(accounts_->headerItem()->text(column))));
    pages_->setCurrentIndex(0);
    for (const ntg::Connection& entry : app_.Connections().Items)
        connection_->addItem(Q(entry.Name));
    connection_->setCurrentIndex(connection_->count() > 0 ? 0 : -1);

    connect(fullName_, &QLineEdit::textEdited, this, [this] { FullNameEdited(); });
    connect(messageDir_, &QLineEdit::editingFinished, this,
            [this] { messageDir_->setText(messageDir_->text().trimmed()); });
    connect(browse, &QPushButton::clicked, this, [this] {
        if (const auto folder = BrowseForFolder(this))
            messageDir_->setText(Q(*folder));
    });
    connect(setPassword, &QPushButton::clicked, this, [this] {
        TSetPasswordForm dialog(this, this);
        if (dialog.ShowModal() == ui::ModalResult::Ok)
            password_ = dialog.Password();
    });
    connect(accounts_, &QTreeWidget::currentItemChanged, this, [this] { RowSelected(); });
    connect(add, &QPushButton::clicked, this, [this] {
        auto* item = new QTreeWidgetItem(accounts_);
        SetRow(accounts_->indexOfTopLevelItem(item), FieldsAsRow());
        accounts_->setCurrentItem(item);
        UpdateButtons();
    });
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* item = accounts_->currentItem())
            SetRow(accounts_->indexOfTopLevelItem(item), FieldsAsRow());
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        delete accounts_->currentItem();
        UpdateButtons();
    });
    UpdateButtons();
}

int TAccountForm::EditNew()
{
    newMode_ = true;
    mailBox_->setReadOnly(false);
    return ShowModal();
}

int TAccountForm::EditUser(const std::string& login)
{
    const auto user = app_.Users().FindByLogin(login);
    if (!user)
        return ui::ModalResult::Cancel;
    newMode_ = false;
    editedLogin_ = user->Login();
    password_ = user->Password();
    fullName_->setText(Q(user->FullName));
    messageDir_->setText(Q(user->Box.Folder()));
    saveSpam_->setChecked(user->Box.SaveSpam);
    mailBox_->setText(Q(user->Login()));
    mailBox_->setReadOnly(true);
    accounts_->clear();
    for (const TAccount& account : user->Accounts)
        SetRow(accounts_->topLevelItemCount(), RowOf(account));
    UpdateButtons();
    return ShowModal();
}

std::vector<AccountRow> TAccountForm::Rows() const
{
    std::vector<AccountRow> rows;
    for (int i = 0; i < accounts_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = accounts_->topLevelItem(i);
        rows.push_back(AccountRow{S(item->text(ServerColumn)), S(item->text(LoginColumn)),
                                  S(item->text(PasswordColumn)), S(item->text(EnabledColumn)),
                                  S(item->text(ConnectionColumn)), S(item->text(PortColumn)),
                                  S(item->text(SizeColumn))});
    }
    return rows;
}

void TAccountForm::FullNameEdited()
{
    if (!newMode_)
        return;
    const std::string login = LoginFromFullName(S(fullName_->text()));
    mailBox_->setText(Q(login));
    messageDir_->setText(Q(MailFolderFor(app_.Folders(), login)));
}

void TAccountForm::SetRow(int index, const AccountRow& row)
{
    QTreeWidgetItem* item = accounts_->topLevelItem(index);
    if (!item)
        item = new QTreeWidgetItem(accounts_);
    const std::string* texts[] = {&row.Server,     &row.Login, &row.Password, &row.Enabled,
                                  &row.Connection, &row.Port,  &row.Size};
    for (int column = 0; column <= SizeColumn; ++column)
        item->setText(column, Q(*texts[column]));
}

AccountRow TAccountForm::FieldsAsRow() const
{
    return AccountRow{S(server_->text()),
                      S(login_->text()),
                      S(accountPassword_->text()),
                      enableThis_->isChecked() ? "True" : "False",
                      S(connection_->currentText()),
                      S(serverPort_->text().trimmed()),
                      S(maxSize_->text().trimmed())};
}

void TAccountForm::RowSelected()
{
    const QTreeWidgetItem* item = accounts_->currentItem();
    UpdateButtons();
    if (!item)
        return;
    server_->setText(item->text(ServerColumn));
    login_->setText(item->text(LoginColumn));
    accountPassword_->setText(item->text(PasswordColumn));
    enableThis_->setChecked(item->text(EnabledColumn) == QStringLiteral("True"));
    connection_->setCurrentIndex(connection_->findText(item->text(ConnectionColumn), Qt::MatchFixedString));
    serverPort_->setText(item->text(PortColumn));
    maxSize_->setText(item->text(SizeColumn));
}

void TAccountForm::UpdateButtons()
{
    const bool rows = accounts_->topLevelItemCount() > 0;
    remove_->setEnabled(rows);
    apply_->setEnabled(rows);
}

bool TAccountForm::Refuse(std::string_view key, std::string_view text)
{
    ui::Messages().Show(ui::MessageKind::Information,
                        translator_->Text("AccountForm.Program_Information", "Program Information"),
                        translator_->Text(key, text), this);
    return false;
}

void TAccountForm::OkClick()
{
    const std::string login = S(mailBox_->text().trimmed());
    if (!IsValidLogin(login)) {
        Refuse("AccountForm.Mailbox_value_is_missing", "Mailbox value is missing or contains invalid characters.");
        return;
    }
    std::error_code ec;
    const std::string folder = S(messageDir_->text().trimmed());
    if (newMode_) {
        if (!folder.empty())
            std::filesystem::create_directories(folder, ec);
        if (app_.Users().FindByLogin(login)) {
            Refuse("AccountForm.Mailbox_already_in_use", "Mailbox and/or real name is already in use.");
            return;
        }
    }
    std::filesystem::create_directories(app_.Folders().MailRoot(), ec);
    bool folderThere = !folder.empty();
    if (folderThere) {
        std::filesystem::create_directories(folder, ec);
        folderThere = std::filesystem::is_directory(folder, ec);
    }
    if (!folderThere) {
        Refuse("AccountForm.Mail_directory_invalid", "Mail directory is missing or invalid.");
        return;
    }
    const std::string fullName = S(fullName_->text());
    if (fullName.size() > kMaxDialogText || !IsStorableText(fullName) || folder.size() > kMaxDialogText) {
        Refuse("AccountForm.Text_too_long", "A text is too long or holds characters that cannot be stored.");
        return;
    }
    std::vector<TAccount> accounts;
    for (const AccountRow& row : Rows()) {
        std::string problem;
        const auto account = AccountOf(row, &problem);
        if (!account) {
            pages_->setCurrentIndex(2);
            Refuse("AccountForm.Account_invalid", problem);
            return;
        }
        accounts.push_back(*account);
    }
    const bool newMode = newMode_;
    const std::string edited = editedLogin_;
    const std::string password = password_;
    const bool saveSpam = saveSpam_->isChecked();
    std::string error;
    const bool saved = app_.Users().Edit(
        [&](LocalUsers& users) {
            const TLocalUser* found = newMode ? nullptr : FindByLogin(users, edited);
            TLocalUser* user = nullptr;
            for (TLocalUser& candidate : users)
                if (&candidate == found)
                    user = &candidate;
            if (!user)
                user = &users.emplace_back();
            user->FullName = fullName;
            user->SetPassword(password);
            user->Box.SetFolder(folder);
            user->Box.SaveSpam = saveSpam;
            user->SetLogin(login);
            user->Accounts = accounts;
        },
        &error);
    if (!saved)
        ui::Messages().Show(ui::MessageKind::Error, windowTitle(), Q(error), this);
    CloseModal(ui::ModalResult::Ok);
}

} // namespace postkeep
