/*
 * Runs the wizard that adds, edits and removes mail accounts, and the small question shown after
 * each saved one. The account list page opens a pending edit through OpenAccount and fills the
 * page widgets; these hold the values until FinishPageFinish copies them into the pending record
 * and posts it. openedId_ tells an edited account from a new one in between. The pages guard their
 * Next button by what is typed, mostly through UpdateControls. Construction has a fixed order:
 * build the widgets, load the translation, connect the handlers, then set the first state.
 */
#include "ntg/ui/account_wizard.h"

#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/filter/filter_engine.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/records/password_scrambling.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/settings_form.h"
#include "ntg/ui/translation.h"
#include "platform/text/text.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/messages.h"
#include "platform/ui/wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ntg {

namespace {

using ui::WizardButton;

// A page whose input is still incomplete gets this set; the one below adds Next once the input
// suffices.
constexpr ui::WizardButtons kBackCancel = WizardButton::Back | WizardButton::Cancel;
constexpr ui::WizardButtons kBackNextCancel = WizardButton::Back | WizardButton::Next | WizardButton::Cancel;

// The hidden column of the account list. It holds the account id as text, which Edit and Remove
// read back to find the row.
constexpr int kIdColumn = 1;
// An empty receive port means 110 whatever the protocol.
constexpr int kDefaultReceivePort = 110;
constexpr int kDefaultSmtpPort = 25;

// The pages in their order, with the header texts the translator may replace.
struct PageText {
    // Given to the wizard as the page's name and also part of the translation keys, so a changed
    // name loses the translated headers.
    const char* name;
    const char* title;
    const char* subtitle; // nullptr: the page has no subtitle key
};
// The order is relied on twice: BuildPages assigns the page members by index, and
// TranslatorLanguageChanged pairs these entries with the wizard's pages. A page inserted here
// shifts both.
constexpr PageText kPages[] = {
    {"WelcomePage", "Welcome to Nettlegard Wizard", nullptr},
    {"AccountListPage", "Accounts",
     "This section allows you to add additional mail account. (Add Button). To start work with Nettlegard it is "
     "necessary to have at least one account. You also can change the settings (Edit Button) or delete it "
     "(Remove). "},
    {"AccountNamePage", "Account name",
     "Please enter the account name which will identify this settings set (mail box, provider, etc.)  "},
    {"EmailPage", "Internet E-mail Address",
     "Your e-mail address is the address other people use to send e-mail messages to you."},
    {"ProviderPage", "Select Provider",
     "Please choose your provider which you use for receiving/sending e-mail for configuring account. If your "
     "provider isn't listed there, please configure it manually by choosing Custom option."},
    {"ServerPage", "E-mail Server Names",
     "In this section you are able to set up the incoming mail server protocol (POP3, IMAP, Qex, HotMail), the "
     "name of incoming mail server and SMTP Server."},
    {"LogonPage", "Internet Mail Logon", nullptr},
    {"FinishPage", "Congratulations", nullptr},
};

constexpr const char* kWelcomeText =
    "This Wizard will helpyou to configure basic setting of Nettlegard.This Wizard includes wide used Internet "
    "ServiceProviders and you can enter your own settings.All this settings and additional options areavailable in "
    "Nettlegard  at Setting Program Menu. ";

// The first four characters of each are what gets stored, so they must stay distinct. POP3 stands
// first because Add selects index 0.
constexpr const char* kProtocols[] = {"POP3", "IMAP", "HOTMAIL", "Qex"};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

bool Blank(const QString& text)
{
    // Spaces alone count as blank. Only this test trims; the text itself is passed on as typed.
    return text::Trim(S(text)).empty();
}

// A port text as stored: a whole number in 1..65535, else the protocol's usual port.
int PortOr(const std::string& text, int fallback)
{
    return ProviderPort(text).value_or(fallback);
}

// Message boxes show CR as a line break.
QString BoxText(QString text)
{
    // The pair CR LF has to go first. If single CRs were replaced before it, "a\r\nb" would become
    // two line breaks instead of one.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QLabel* NamedLabel(QWidget* parent, const char* name, const char* text)
{
    // The parent given here owns the widget and deletes it, as in the helpers below, so the raw
    // pointers kept in the form need no delete.
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setWordWrap(true);
    return label;
}

QPushButton* NamedButton(QWidget* parent, const char* name, const char* text)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

QComboBox* DropDownList(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromUtf8(name));
    // Not editable, so the current text is one of the items, or empty at index -1. ProtocolCode
    // and the checks on the index rest on that.
    combo->setEditable(false);
    return combo;
}

ui::LabeledEdit* Labeled(QWidget* parent, const char* name, const char* label)
{
    return new ui::LabeledEdit(QString::fromUtf8(name), QString::fromUtf8(label), parent);
}

} // namespace

// --- The finish question ------------------------------------------------------------------

TfrmWizardFinish::TfrmWizardFinish(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("frmWizardFinish"));
    setWindowTitle(QString());
    SetPosition(ui::Position::MainFormCenter);
    auto* layout = new QHBoxLayout(this);
    // Ties the window to the size its contents ask for, so it follows longer translated captions
    // and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* add = NamedButton(this, "btnAdd", "Add another Account");
    auto* finish = NamedButton(this, "btnFinish", "All Accounts finished");
    layout->addWidget(add);
    layout->addWidget(finish);
    // The results only name the choice: Ok means another account, Cancel means done. Cancel undoes
    // nothing, since the account has been posted before this question appears.
    SetModalResult(add, ui::ModalResult::Ok);
    SetModalResult(finish, ui::ModalResult::Cancel);
    SetDefaultButton(add);
    SetCancelButton(finish);
    // Created once both buttons exist, so that there are captions to translate when Loaded() runs.
    translator_ = new FormTranslator(this);
    Loaded();
}

// --- The wizard ------------------------------------------------------------------------------

TfrmPWizard::TfrmPWizard(TSettingsForm& owner, EngineActions& actions, DataModule& dm, PasswordDlg& passwordDlg,
                         const std::filesystem::path& providerFolder)
    : ui::Form(&owner, &owner), owner_(owner), actions_(actions), dm_(dm), passwordDlg_(passwordDlg)
{
    setObjectName(QStringLiteral("frmPWizard"));
    setWindowTitle(QStringLiteral("Nettlegard connection Wizard"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    wizard_ = new ui::Wizard(this);
    wizard_->setObjectName(QStringLiteral("KWizard"));
    layout->addWidget(wizard_);
    resize(560, 400);
    // The lines after this use the pointers set here: the cancel button, the texts renewed on a
    // language change, and the handlers.
    BuildPages();
    SetCancelButton(wizard_->Button(WizardButton::Cancel));

    translator_ = new FormTranslator(this);
    // Set before Loaded(), so a language change fired from there already reaches the page headers
    // and button captions.
    translator_->translator().OnLanguageChanged = [this](Language) { TranslatorLanguageChanged(); };
    Loaded();

    // Connecting earlier would do harm: adding the first protocol in BuildPages changes the
    // current index, which would run UpdateControls while later widgets do not exist yet. It would
    // also write the unchecked SMTP box into the settings window before that window's state has
    // been read.
    Connect();
    // Creation: the settings window's built-in SMTP state, then the provider list.
    cbBuiltSMTP_->setChecked(owner_.BuiltInSmtp());
    // The names fill the list in their order, so a list index is also the index into
    // providers_.providers, as far as that one reaches.
    providers_ = LoadProviders(providerFolder);
    for (const std::string& name : providers_.names)
        cbProviderList_->addItem(Q(name));
    // Qt selects the first item added to an empty list. This takes the selection back, so no
    // provider counts as chosen until the user picks one.
    cbProviderList_->setCurrentIndex(-1);
    // Needed although the box above is connected: toggled is sent only when the state changes, so
    // a box that stays unchecked would leave the buttons uncomputed.
    UpdateControls();
}

void TfrmPWizard::BuildPages()
{
    // Pages are created first and filled afterwards, as each widget below needs its page as
    // parent.
    std::vector<ui::WizardPage*> pages;
    for (const PageText& text : kPages)
        pages.push_back(wizard_->AddPage(QString::fromUtf8(text.name), QString::fromUtf8(text.title),
                                         text.subtitle ? QString::fromUtf8(text.subtitle) : QString()));
    // The indexes are the positions in kPages.
    welcomePage_ = pages[0];
    accountListPage_ = pages[1];
    accountNamePage_ = pages[2];
    emailPage_ = pages[3];
    providerPage_ = pages[4];
    serverPage_ = pages[5];
    logonPage_ = pages[6];
    finishPage_ = pages[7];

    // Welcome
    welcomePage_->SetEnabledButtons(WizardButton::Next | WizardButton::Cancel);
    auto* welcome = new QVBoxLayout(welcomePage_);
    welcomDesc_ = new QPlainTextEdit(welcomePage_);
    welcomDesc_->setObjectName(QStringLiteral("WelcomDesc"));
    welcomDesc_->setReadOnly(true);
    welcomDesc_->setFrameShape(QFrame::NoFrame);
    welcomDesc_->viewport()->setAutoFillBackground(false);
    welcomDesc_->setPlainText(QString::fromUtf8(kWelcomeText));
    welcome->addWidget(welcomDesc_);

    // Account list: only Add, Edit or Remove lead on.
    accountListPage_->SetVisibleButtons(kBackCancel);
    accountListPage_->SetEnabledButtons(kBackCancel);
    auto* list = new QHBoxLayout(accountListPage_);
    accountList_ = new QTreeWidget(accountListPage_);
    accountList_->setObjectName(QStringLiteral("AccountList"));
    accountList_->setColumnCount(2);
    accountList_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("id")});
    accountList_->setColumnWidth(0, 280);
    accountList_->setColumnHidden(kIdColumn, true);
    accountList_->setRootIsDecorated(false);
    accountList_->setSelectionMode(QAbstractItemView::SingleSelection);
    list->addWidget(accountList_, 1);
    auto* listButtons = new QVBoxLayout;
    btnAddAccount_ = NamedButton(accountListPage_, "btnAddAccount", "Add");
    btnEditAccount_ = NamedButton(accountListPage_, "btnEditAccount", "Edit");
    btnRemoveAccount_ = NamedButton(accountListPage_, "btnRemoveAccount", "Remove");
    for (QPushButton* button : {btnAddAccount_, btnEditAccount_, btnRemoveAccount_})
        listButtons->addWidget(button);
    listButtons->addStretch();
    list->addLayout(listButtons);

    // Account name and e-mail address: disabled until Add or Edit.
    accountNamePage_->SetPageEnabled(false);
    // Next starts closed here and on the e-mail page; NameOrEmailChanged opens it as soon as the
    // text is not blank.
    accountNamePage_->SetEnabledButtons(kBackCancel);
    auto* name = new QVBoxLayout(accountNamePage_);
    leAccountName_ = Labeled(accountNamePage_, "leAccountName", "Account name");
    name->addWidget(leAccountName_);
    name->addStretch();

    emailPage_->SetEnabledButtons(kBackCancel);
    auto* email = new QVBoxLayout(emailPage_);
    leAccountEmail_ = Labeled(emailPage_, "leAccountEmail", "Email address:");
    email->addWidget(leAccountEmail_);
    email->addStretch();

    // Provider
    providerPage_->SetEnabledButtons(kBackCancel);
    auto* provider = new QVBoxLayout(providerPage_);
    provider->addWidget(NamedLabel(providerPage_, "lSelectProvider", "Select Provider"));
    cbProviderList_ = DropDownList(providerPage_, "cbProviderList");
    provider->addWidget(cbProviderList_);
    provider->addStretch();

    // Servers
    auto* server = new QVBoxLayout(serverPage_);
    // The buttons of this page and of the log-on page are not set here, because UpdateControls
    // derives them from several fields at once.
    auto* protocolRow = new QHBoxLayout;
    // One sentence around the drop-down: its parts stay on one line.
    auto* before = NamedLabel(serverPage_, "lIncomingServerIs", "My incoming mail server is a");
    before->setWordWrap(false);
    protocolRow->addWidget(before);
    cbProtocolList_ = DropDownList(serverPage_, "cbProtocolList");
    // The first item added becomes current, so POP3 is preselected even before Add sets it.
    for (const char* protocol : kProtocols)
        cbProtocolList_->addItem(QString::fromUtf8(protocol));
    protocolRow->addWidget(cbProtocolList_);
    auto* after = NamedLabel(serverPage_, "lServer", "server.");
    after->setWordWrap(false);
    protocolRow->addWidget(after);
    protocolRow->addStretch();
    server->addLayout(protocolRow);
    leInServer_ = Labeled(serverPage_, "leInServer", "Incoming mail (POP3,IMAP,Hotmail,Qex) server:");
    server->addWidget(leInServer_);
    cbBuiltSMTP_ = NamedCheckBox(serverPage_, "cbBuiltSMTP", "Using built-in SMTP Server");
    server->addWidget(cbBuiltSMTP_);
    server->addWidget(
        NamedLabel(serverPage_, "lSmtpServerIs", "An SMTP server is the server that is used for your outgoing e-mail."));
    leOutServer_ = Labeled(serverPage_, "leOutServer", "Ougoing mail (SMTP) server:");
    server->addWidget(leOutServer_);
    auto* authRow = new QHBoxLayout;
    cbSMTPAuth_ = NamedCheckBox(serverPage_, "cbSMTPAuth", "My SMTP server requires authentication");
    btnSMTPSettings_ = NamedButton(serverPage_, "btnSMTPSettings", "Settings");
    btnSMTPSettings_->setEnabled(false);
    authRow->addWidget(cbSMTPAuth_, 1);
    authRow->addWidget(btnSMTPSettings_);
    server->addLayout(authRow);
    // These two edits are never shown and belong to no layout. They only keep the SMTP user and
    // password between the loaded record, the settings dialog, the server test and Finish.
    edUser_ = new QLineEdit(serverPage_);
    edUser_->setObjectName(QStringLiteral("edUser"));
    edUser_->hide();
    edSMTPPassword_ = new QLineEdit(serverPage_);
    edSMTPPassword_->setObjectName(QStringLiteral("edSMTPPassword"));
    edSMTPPassword_->hide();
    server->addStretch();

    // Log-on
    auto* logon = new QVBoxLayout(logonPage_);
    logon->addWidget(NamedLabel(logonPage_, "lLogonInfo",
                                "Type the account name and password your Internet service provider has given you"));
    leUser_ = Labeled(logonPage_, "leUser", "Account name:");
    lePassword_ = Labeled(logonPage_, "lePassword", "Password:");
    lePassword_->SetMasked(true);
    logon->addWidget(leUser_);
    logon->addWidget(lePassword_);
    auto* testRow = new QHBoxLayout;
    btnTest_ = NamedButton(logonPage_, "btnTest", "Test Account");
    // Stays off until UpdateControls sees both a user and a password.
    btnTest_->setEnabled(false);
    testRow->addWidget(btnTest_);
    testRow->addStretch();
    logon->addLayout(testRow);
    logon->addStretch();

    // Finish
    const ui::WizardButtons finishButtons = WizardButton::Back | WizardButton::Finish | WizardButton::Cancel;
    finishPage_->SetVisibleButtons(finishButtons);
    finishPage_->SetEnabledButtons(finishButtons);
    auto* finish = new QVBoxLayout(finishPage_);
    finish->addWidget(NamedLabel(finishPage_, "lFinishDone",
                                 "You have successfully entered all information required to set up your account."));
    finish->addWidget(NamedLabel(finishPage_, "lFinishSave", "To save these settings, click Finish."));
    finish->addStretch();
}

void TfrmPWizard::Connect()
{
    // Each page asks the same question on Cancel. A handler answers through its bool reference:
    // true keeps the wizard where it is.
    for (ui::WizardPage* page : wizard_->Pages())
        page->CancelClick = [this](bool& stay) { Cancel(stay); };
    wizard_->Cancelled = [this] { CloseModal(ui::ModalResult::Cancel); };
    wizard_->Finished = [this] { CloseModal(ui::ModalResult::Ok); };

    // The list is rebuilt on entering the page, so a return from a saved account shows the table's
    // present state.
    accountListPage_->Enter = [this] { AccountListPageEnter(); };
    connect(btnAddAccount_, &QPushButton::clicked, this, [this] { btnAddAccountClick(); });
    connect(btnEditAccount_, &QPushButton::clicked, this, [this] { btnEditAccountClick(); });
    connect(accountList_, &QTreeWidget::itemDoubleClicked, this, [this] { btnEditAccountClick(); });
    connect(btnRemoveAccount_, &QPushButton::clicked, this, [this] { btnRemoveAccountClick(); });

    // textChanged is sent for texts set by code too, so the Next buttons also follow when Add
    // clears the fields or Edit fills them.
    connect(leAccountName_->Edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { NameOrEmailChanged(accountNamePage_, text); });
    connect(leAccountEmail_->Edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { NameOrEmailChanged(emailPage_, text); });
    emailPage_->NextClick = [this](bool& stay) { EmailPageNext(stay); };

    // activated is sent only for a choice by the user. The resets to -1 in the constructor and in
    // Add therefore do not run ProviderChosen.
    connect(cbProviderList_, &QComboBox::activated, this, [this] { ProviderChosen(); });
    providerPage_->NextClick = [this](bool&) { ProviderPageNext(); };
    serverPage_->BackClick = [this](bool&) { ServerPageBack(); };

    // Each field that UpdateControls reads must be connected here or just below, or the Next and
    // Test buttons would lag behind it.
    for (QLineEdit* edit : {leInServer_->Edit(), leOutServer_->Edit(), leUser_->Edit(), lePassword_->Edit()})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(cbProtocolList_, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(cbBuiltSMTP_, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // Also when Add or Edit set the box.
    connect(cbSMTPAuth_, &QCheckBox::toggled, this, [this] { cbSMTPAuthClick(); });
    connect(btnSMTPSettings_, &QPushButton::clicked, this, [this] { btnSMTPSettingsClick(); });
    connect(btnTest_, &QPushButton::clicked, this, [this] { btnTestClick(); });

    finishPage_->FinishClick = [this](bool& stay) { FinishPageFinish(stay); };
}

QString TfrmPWizard::Text(const char* key, const char* fallback) const
{
    return translator_->Text(key, fallback);
}

std::string TfrmPWizard::ProtocolCode() const
{
    // "HOTMAIL" gives "HOTM", while "Qex" stays whole. With nothing selected the code is empty.
    return S(cbProtocolList_->currentText().left(4));
}

// --- The account list ---------------------------------------------------------------------------

void TfrmPWizard::AccountListPageEnter()
{
    accountList_->clear();
    // Coming back to the list drops an addition or edit still pending, so leaving the name page
    // with Back abandons it.
    actions_.Account().Cancel();
    for (const dataset::RowId row : dm_.cdsAccounts.Rows()) {
        auto* item = new QTreeWidgetItem(accountList_);
        item->setText(0, Q(dm_.cdsAccounts.Field(row, "description").AsText()));
        item->setText(kIdColumn, Q(dm_.cdsAccounts.Field(row, "id").AsText()));
    }
    // Edit and Remove work on the current item, so one is selected from the start.
    if (accountList_->topLevelItemCount() > 0)
        accountList_->setCurrentItem(accountList_->topLevelItem(0));
    // Edit and Remove depend on the number of items, and refilling the list sends no signal that
    // is connected to UpdateControls.
    UpdateControls();
}

bool TfrmPWizard::OpenAccount(std::optional<std::int64_t> id)
{
    AccountEdit& account = actions_.Account();
    // Success of the action alone is not enough; a record must also be pending for Finish to write
    // into.
    if (!id)
        return actions_["AddAccount"].Run() && account.Pending();
    // The row is looked up before the pending edit is cancelled, so an id that is gone leaves that
    // edit untouched.
    const auto row = dm_.cdsAccounts.Find("id", dataset::Value(*id));
    if (!row)
        return false;
    account.Cancel();
    // Edit() is given no row, so the wanted one must be made current first; when that fails,
    // Edit() is not called.
    return dm_.cdsAccounts.SetCurrent(*row) && account.Edit();
}

void TfrmPWizard::btnAddAccountClick()
{
    // The fields still hold what the previous account left in them, since one set of pages serves
    // all accounts in a run.
    for (ui::LabeledEdit* edit : {leAccountName_, leAccountEmail_, leUser_, lePassword_, leInServer_, leOutServer_})
        edit->Edit()->clear();
    edUser_->clear();
    edSMTPPassword_->clear();
    // The ports have no field on the pages. Left empty, they become 110 and 25 when used.
    ReceivePortText.clear();
    SmtpPortText.clear();
    cbProtocolList_->setCurrentIndex(0);
    cbSMTPAuth_->setChecked(false);
    cbProviderList_->setCurrentIndex(-1);
    // An empty id stands for a new account, also later, when FinishPageFinish has to open the
    // record again.
    openedId_.reset();
    if (!OpenAccount(openedId_))
        return;
    ShowNamePage();
    // Set outright, because an account name that was already empty sends no textChanged on
    // clearing and Next could otherwise stay as it was.
    accountNamePage_->SetEnabledButtons(kBackCancel);
}

void TfrmPWizard::btnEditAccountClick()
{
    QTreeWidgetItem* item = accountList_->currentItem();
    if (!item)
        return;
    // Reads the id from the hidden column, not the name, since two accounts may carry the same
    // description.
    const std::int64_t id = item->text(kIdColumn).toLongLong();
    if (!OpenAccount(id))
        return;
    // Remembered only after the account was opened, so a refusal changes neither the id nor the
    // page contents.
    openedId_ = id;
    leAccountName_->SetText(item->text(0));
    // An existing account already has its servers, so the provider page can be passed without a
    // choice.
    providerPage_->SetEnabledButtons(kBackNextCancel);
    accountNamePage_->SetEnabledButtons(kBackNextCancel);

    const dataset::Record& row = actions_.Account().Row();
    const std::string login = row["login"].AsText();
    const std::string smtpUser = row["SMTPUsername"].AsText();
    leAccountEmail_->SetText(Q(row["email"].AsText()));
    leUser_->SetText(Q(login));
    // The stored password is scrambled with the login as key, so it is read together with the
    // login of the same row. The SMTP password below goes with the SMTP user in the same way.
    lePassword_->SetText(Q(ClearPassword(row["password"].TextView(), login)));
    const QString proto = Q(row["proto"].AsText());
    // Finds the first item containing the stored code: "HOTM" is part of "HOTMAIL" and gives index
    // 2. An empty code is ruled out first, because each text contains the empty one and POP3 would
    // be picked. Without a match the index stays -1, and the server page keeps Next closed until a
    // protocol is chosen.
    int protocol = -1;
    for (int i = 0; !proto.isEmpty() && i < cbProtocolList_->count() && protocol < 0; ++i)
        if (cbProtocolList_->itemText(i).contains(proto))
            protocol = i;
    cbProtocolList_->setCurrentIndex(protocol);
    cbSMTPAuth_->setChecked(row["SMTPAuth"].AsBoolean());
    edUser_->setText(Q(smtpUser));
    edSMTPPassword_->setText(Q(ClearPassword(row["SMTPPassword"].TextView(), smtpUser)));
    leInServer_->SetText(Q(row["host"].AsText()));
    leOutServer_->SetText(Q(row["smtp_host"].AsText()));
    // Kept as text, exactly as stored; PortOr checks the number when it is used.
    ReceivePortText = row["port"].AsText();
    SmtpPortText = row["smtp_host_port"].AsText();
    ShowNamePage();
}

void TfrmPWizard::ShowNamePage()
{
    // The page was disabled when it was built, so it is enabled before it is shown.
    accountNamePage_->SetPageEnabled(true);
    wizard_->ShowPage(accountNamePage_);
}

void TfrmPWizard::btnRemoveAccountClick()
{
    QTreeWidgetItem* item = accountList_->currentItem();
    if (!item)
        return;
    // The delete action is given no row, so the account is made current first. If it is no longer
    // in the table, nothing runs.
    const auto row = dm_.cdsAccounts.Find("id", dataset::Value(item->text(kIdColumn).toLongLong()));
    if (!row || !dm_.cdsAccounts.SetCurrent(*row))
        return;
    actions_["DeleteAccount"].Run();
    // The table decides, not the action's result: if the row is still there after the action, its
    // item stays in the list. Deleting a QTreeWidgetItem also takes it out of its tree.
    if (!dm_.cdsAccounts.Contains(*row))
        delete item;
    // Removing the last account must turn Edit and Remove off.
    UpdateControls();
}

// --- Name, e-mail and provider pages ------------------------------------------------------------

void TfrmPWizard::NameOrEmailChanged(ui::WizardPage* page, const QString& text)
{
    // Serves both the name and the e-mail page, whose only condition is a text that is not blank.
    page->SetEnabledButtons(Blank(text) ? kBackCancel : kBackNextCancel);
}

void TfrmPWizard::EmailPageNext(bool& stay)
{
    // An address found anywhere in the text is enough to go on without a question, so a form with
    // a name before the address passes.
    if (!text::Trim(TFilter::FirstEmail(S(leAccountEmail_->Text()))).empty())
        return;
    const QString question =
        Text("frmPWizard.InvalidEmailMessage", "The e-mail address you have entered is not a valid Internet e-mail "
                                               "address. \rDo you still want to add this address?");
    // Any answer but Yes keeps the user on the page.
    stay = ui::Messages().Ask(ui::MessageKind::Warning, QStringLiteral("Properties"), BoxText(question),
                              ui::Button::Yes | ui::Button::No) != ui::Button::Yes;
}

void TfrmPWizard::ProviderChosen()
{
    // This only opens Next; it is never closed from here, as the list offers no way to unselect.
    if (cbProviderList_->currentIndex() >= 0)
        providerPage_->SetEnabledButtons(kBackNextCancel);
}

void TfrmPWizard::ProviderPageNext()
{
    // Choosing a provider changes nothing by itself; its data is copied here, when the user moves
    // on.
    const int chosen = cbProviderList_->currentIndex();
    // A provider never overwrites servers already filled in (an edited account, an earlier choice).
    if (chosen < 0 || !leInServer_->Text().isEmpty() || !leOutServer_->Text().isEmpty())
        return;
    if (chosen >= static_cast<int>(providers_.providers.size()))
        return; // "Custom", or a built-in name without data
    // The cast follows the two tests above, which rule out -1 and indexes beyond the data.
    const RProvider& provider = providers_.providers[static_cast<std::size_t>(chosen)];
    // A protocol name that is not in the list gives -1, and the server page then waits for a
    // choice.
    cbProtocolList_->setCurrentIndex(
        cbProtocolList_->findText(Q(provider.receiveProtocol), Qt::MatchFixedString)); // without regard to case
    leInServer_->SetText(Q(provider.receiveServer));
    // The ports are taken along unseen, since the pages show no field for them.
    ReceivePortText = provider.receivePort;
    SmtpPortText = provider.smtpPort;
    leOutServer_->SetText(Q(provider.smtpServer));
}

void TfrmPWizard::ServerPageBack()
{
    // So that a provider can be applied anew.
    leInServer_->Edit()->clear();
    leOutServer_->Edit()->clear();
    // The ports belong to the servers just cleared. If they stayed, a "Custom" choice, which
    // copies nothing, would combine the old ports with newly typed servers.
    ReceivePortText.clear();
    SmtpPortText.clear();
}

// --- Servers and log-on -------------------------------------------------------------------------

void TfrmPWizard::UpdateControls()
{
    // Derives the states from the widgets alone and keeps nothing between calls, so it may run
    // after any change and in any order.
    const bool builtIn = cbBuiltSMTP_->isChecked();
    // With a protocol and an incoming server filled in but no outgoing one, Next opens only when
    // the built-in SMTP server is used.
    const bool servers = cbProtocolList_->currentIndex() >= 0 && !Blank(leInServer_->Text()) &&
                         (!Blank(leOutServer_->Text()) || builtIn);
    serverPage_->SetEnabledButtons(servers ? kBackNextCancel : kBackCancel);

    const bool accounts = accountList_->topLevelItemCount() > 0;
    btnEditAccount_->setEnabled(accounts);
    btnRemoveAccount_->setEnabled(accounts);

    // The same condition opens Next and the test button.
    const bool logon = !Blank(leUser_->Text()) && !Blank(lePassword_->Text());
    logonPage_->SetEnabledButtons(logon ? kBackNextCancel : kBackCancel);
    btnTest_->setEnabled(logon);

    // With the built-in server the outgoing server and its authentication are greyed out but keep
    // their contents, so unchecking the box brings them back.
    leOutServer_->setEnabled(!builtIn);
    cbSMTPAuth_->setEnabled(!builtIn);
    // The log-in settings belong to the authentication box, as its click has it.
    btnSMTPSettings_->setEnabled(!builtIn && cbSMTPAuth_->isChecked());
    // Passes the box on to the settings window at once, not at Finish. btnTestClick asks that
    // window, so both must agree.
    owner_.SetBuiltInSmtp(builtIn);
}

void TfrmPWizard::cbSMTPAuthClick()
{
    // The same rule as in UpdateControls, repeated here because toggling this box does not run
    // that method.
    btnSMTPSettings_->setEnabled(cbSMTPAuth_->isChecked() && !cbBuiltSMTP_->isChecked());
}

void TfrmPWizard::btnSMTPSettingsClick()
{
    const std::string user = S(edUser_->text());
    passwordDlg_.SetValues(user, ClearPassword(S(edSMTPPassword_->text()), user));
    // The values are taken over only on Ok; otherwise the two hidden edits keep what they had.
    // Nothing reaches the account before Finish.
    if (passwordDlg_.ShowModal() == ui::ModalResult::Ok) {
        edSMTPPassword_->setText(Q(passwordDlg_.Password()));
        edUser_->setText(Q(passwordDlg_.Name()));
    }
    // The next user of the dialog finds no password of this account.
    passwordDlg_.SetValues("", "");
}

void TfrmPWizard::btnTestClick()
{
    // Everything comes from the pages and not from the record, so an account can be tested before
    // it is saved.
    ServerTest test;
    test.protocol = ProtocolCode();
    test.protocolName = S(cbProtocolList_->currentText());
    test.host = S(leInServer_->Text());
    // An empty text or one like "70000" is tested with port 110, the same value Finish would
    // store.
    test.port = std::to_string(PortOr(ReceivePortText, kDefaultReceivePort));
    test.user = S(leUser_->Text());
    test.password = S(lePassword_->Text());
    // With the built-in SMTP server test.smtp is not assigned, so no outgoing server is handed
    // over.
    if (!owner_.BuiltInSmtp()) {
        ServerTest::Smtp smtp;
        smtp.host = S(leOutServer_->Text());
        smtp.port = std::to_string(PortOr(SmtpPortText, kDefaultSmtpPort));
        // User and password are passed only while the box is checked, even if the hidden edits
        // still hold some.
        if (cbSMTPAuth_->isChecked()) {
            smtp.user = S(edUser_->text());
            smtp.password = S(edSMTPPassword_->text());
        }
        test.smtp = smtp;
    }
    actions_.TestServers(test);
}

// --- Finish and Cancel ----------------------------------------------------------------------------

void TfrmPWizard::FinishPageFinish(bool& stay)
{
    // Set first, so that each early return below keeps the wizard open; only the last line lets it
    // close.
    stay = true;
    AccountEdit& account = actions_.Account();
    // A refused post that the engine dropped is opened again with what the pages hold.
    if (!account.Pending() && !OpenAccount(openedId_))
        return;
    // Both user names are read once and used below for the record, next to the passwords that go
    // with them.
    const std::string login = S(leUser_->Text());
    const std::string smtpUser = S(edUser_->text());
    account.SetField("description", S(leAccountName_->Text()));
    // Stored as a number, so an account without a port is saved with 110, and further down with 25
    // for SMTP.
    account.SetField("port", std::int64_t{PortOr(ReceivePortText, kDefaultReceivePort)});
    account.SetField("proto", ProtocolCode());
    // The login is set ahead of the password, whose scrambling uses it as key; SMTPUsername and
    // SMTPPassword keep the same order.
    account.SetField("login", login);
    // Handed in after code 3: the table scrambles it with the login as key.
    account.SetField("password", kClearPasswordMark + S(lePassword_->Text()));
    account.SetField("smtp_host", S(leOutServer_->Text()));
    account.SetField("smtp_host_port", std::int64_t{PortOr(SmtpPortText, kDefaultSmtpPort)});
    account.SetField("email", S(leAccountEmail_->Text()));
    account.SetField("host", S(leInServer_->Text()));
    account.SetField("SMTPUsername", smtpUser);
    account.SetField("SMTPPassword", kClearPasswordMark + S(edSMTPPassword_->text()));
    account.SetField("SMTPAuth", cbSMTPAuth_->isChecked());
    // Refused or dropped: the engine has said why, and the page keeps what was typed.
    if (actions_.PostAccount().outcome != dataset::PostResult::Outcome::Posted)
        return;

    TfrmWizardFinish question(this, this);
    // For another account the wizard moves to the list, which also reads in the new row. stay
    // remains true here, since the wizard must go on running.
    if (question.ShowModal() == ui::ModalResult::Ok) {
        wizard_->ShowPage(accountListPage_);
        return;
    }
    stay = false;
}

void TfrmPWizard::Cancel(bool& stay)
{
    // Only asks. Accounts posted earlier in the same run stay saved whatever the answer.
    const QString question = Text("frmPWizard.ExitWizardMessage", "Are you sure you want to exit the wizard ?");
    stay = ui::Messages().Ask(ui::MessageKind::Warning, QString(), BoxText(question),
                              ui::Button::Yes | ui::Button::No) != ui::Button::Yes;
}

// --- Language ---------------------------------------------------------------------------------------

void TfrmPWizard::TranslatorLanguageChanged()
{
    const struct {
        WizardButton button;
        const char* key;
        const char* fallback;
    } buttons[] = {{WizardButton::Back, "frmPWizard.KWizard.ButtonBack.Caption", "Back"},
                   {WizardButton::Next, "frmPWizard.KWizard.ButtonNext.Caption", "Next"},
                   {WizardButton::Cancel, "frmPWizard.KWizard.ButtonCancel.Caption", "Cancel"},
                   {WizardButton::Finish, "frmPWizard.KWizard.ButtonFinish.Caption", "Finish"}};
    // The fallbacks are the built-in English texts. A component walk instead keeps the text
    // currently shown when a key has no entry.
    for (const auto& b : buttons)
        wizard_->SetButtonCaption(b.button, Text(b.key, b.fallback));
    welcomDesc_->setPlainText(Text("frmPWizard.WelcomDesc.Text", kWelcomeText));
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        const PageText& page = kPages[i];
        // Relies on the wizard returning its pages in the order BuildPages added them.
        ui::WizardPage* shown = wizard_->Pages()[i];
        const std::string stem = std::string("frmPWizard.") + page.name + ".Header.";
        // A full key reads, for example, "frmPWizard.LogonPage.Header.Title.Text". The joined
        // string is a temporary that lives until the statement ends, so its c_str() is valid
        // during the call to Text.
        shown->SetTitle(Text((stem + "Title.Text").c_str(), page.title));
        if (page.subtitle)
            shown->SetSubtitle(Text((stem + "Subtitle.Text").c_str(), page.subtitle));
    }
}

} // namespace ntg
