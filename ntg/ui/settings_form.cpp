// The settings window's controls and their wiring; the handlers are in settings_form_handlers.cpp.
#include "ntg/ui/settings_form.h"

#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/ui/command_actions.h"
#include "ntg/ui/settings_form_internal.h"
#include "ntg/ui/translation.h"
#include "platform/sys/autostart.h"
#include "platform/ui/action.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/guarded_tab_widget.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/ownership.h"

#include <QCheckBox>
#include <QFont>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace ntg {

using settings_form::kProtocolTabs;

namespace {

// Like the helpers below, sets the object name by which Qt's findChild can reach the control; the
// texts are read as UTF-8.
QLabel* NamedLabel(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    return label;
}

QLineEdit* NamedEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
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
    combo->setEditable(false);
    return combo;
}

// An up-down with its read-only edit: the arrows (and the arrow keys) step
// within the range, without wrapping; nothing can be typed.
QSpinBox* UpDown(QWidget* parent, const char* name, const char* editName, int lowest, int highest)
{
    auto* upDown = new QSpinBox(parent);
    upDown->setObjectName(QString::fromUtf8(name));
    upDown->setRange(lowest, highest);
    upDown->setWrapping(false);
    upDown->setMinimumWidth(56);
    // QSpinBox holds its edit as a child. Making just that child read-only blocks typing and
    // leaves the arrows working; setReadOnly on the spin box itself would stop the stepping as
    // well.
    if (auto* edit = upDown->findChild<QLineEdit*>()) {
        edit->setObjectName(QString::fromUtf8(editName));
        edit->setReadOnly(true);
    }
    return upDown;
}

// The picture of IdentityStatusImageList: a tick, 16 x 16.
QPixmap IdentityStatusPicture()
{
    QPixmap picture(16, 16);
    // A new pixmap's contents are undefined until it is filled; the transparent ground lets the
    // grid's row colour show around the tick.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1e, 0x8c, 0x2a), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[] = {QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)};
    painter.drawPolyline(tick, 3);
    return picture;
}

} // namespace

// Gives the command for the start-up entry. With the default data folder it is just the program
// and "/tray"; with another folder, "--home" and its path follow.
std::vector<std::string> AutostartCommand(const SettingsPaths& paths)
{
    std::vector<std::string> command = {(paths.programFolder / "ntg").string(), "/tray"};
    std::error_code ec;
    // The folders count as different only when both tests say so. equivalent compares the real
    // folders but reports false on an error, for example when one does not exist; the comparison
    // of normalised paths then still recognises "data/./x" and "data/x" as the same.
    if (!std::filesystem::equivalent(paths.dataFolder, paths.defaultDataFolder, ec) &&
        paths.dataFolder.lexically_normal() != paths.defaultDataFolder.lexically_normal()) {
        command.push_back("--home");
        // Made absolute because the entry is started from another current directory, where a
        // relative folder such as "." would mean something else.
        command.push_back(std::filesystem::absolute(paths.dataFolder, ec).lexically_normal().string());
    }
    return command;
}

TSettingsForm::TSettingsForm(EngineActions& actions, DataModule& dm, EngineSettings& settings,
                             const ConnectionList& connections, PasswordDlg& passwordDlg, SettingsHost& host,
                             SettingsPaths paths, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent),
      actions_(actions),
      dm_(dm),
      settings_(settings),
      connections_(connections),
      passwordDlg_(passwordDlg),
      host_(host),
      paths_(std::move(paths))
{
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Quorvak Nettlegard Settings"));
    // The hints are named one by one so that the title bar carries the system menu and the close
    // button, but no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    // The dialog takes the layout's size hint and cannot be resized by the user; it follows by
    // itself when controls are hidden for an edition.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    pages_ = new ui::GuardedTabWidget(this);
    pages_->setObjectName(QStringLiteral("SettingsPageControl"));
    pages_->AddTab(BuildIdentitiesPage(), QStringLiteral("Identities"));
    accountsPage_ = BuildAccountsPage();
    pages_->AddTab(accountsPage_, QStringLiteral("Accounts"));
    // Kept so that PageShown can recognise the page by its widget and need not rely on its index.
    miscPage_ = BuildMiscPage();
    pages_->AddTab(miscPage_, QStringLiteral("Misc"));
    layout->addWidget(pages_);

    auto* buttons = new QHBoxLayout;
    btnWizard_ = NamedButton(this, "btnWizard", "Wizard");
    btnApply_ = NamedButton(this, "btnApply", actions_["ApplyAcc"].Caption().c_str());
    auto* close = NamedButton(this, "btnCloseAccount", "Close");
    buttons->addWidget(btnWizard_);
    // The wizard belongs to the full edition; in edition 1.1 the button exists but stays hidden,
    // so its connection in Connect needs no condition.
    btnWizard_->setVisible(paths_.policy.Full());
    buttons->addStretch();
    buttons->addWidget(btnApply_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    SetModalResult(close, ui::ModalResult::Ok);
    SetCancelButton(close);

    // The hidden edit of the account's protocol code.
    auto* proto = NamedEdit(this, QStringLiteral("dbeProto"));
    proto->hide();
    // Bound like the visible fields, so that the protocol code has its place in bindings_ too; for
    // the user the protocol tabs stand for it.
    BindField("proto", proto);

    translator_ = new FormTranslator(this);
    // Set before Loaded, so that a language change raised while loading would already reach the
    // handler.
    translator_->translator().OnLanguageChanged = [this](Language) { TranslatorLanguageChanged(); };
    Loaded();

    // Comes after the three pages and the button row are built, since it connects to controls from
    // all of them and passes their pointers to Qt unchecked.
    Connect();
    ShowEditionControls();
    // The subscriptions report later changes only, so the account that is current now has to be
    // shown by hand.
    AccountShown();
    // The entry is written again at every start while the setting is on: the
    // user may have removed the file, or moved the program.
    // (A failure here is tried again at the next start; the click reports one.)
    if (settings_.StartWithSession)
        sys::Autostart(kAutostartName).Enable(AutostartCommand(paths_));
}

// Both callbacks capture this form, and actions_ outlives it: without unsubscribing, the next
// change of account or of the Apply command would call into a destroyed object. The Qt connections
// need no such step, as Qt drops them with their receiver.
TSettingsForm::~TSettingsForm()
{
    actions_.Account().Unsubscribe(accountToken_);
    actions_["ApplyAcc"].Unsubscribe(applyToken_);
}

QWidget* TSettingsForm::BuildIdentitiesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Identities"));
    auto* layout = new QHBoxLayout(page);

    identitiesModel_ = new ui::DatasetModel(
        dm_.cdsIdentities, {{"default", "Default", 56}, {"AutoLogin", "AutoLogin", 70}, {"username", "User name", 200}},
        this);
    identitiesList_ = new ui::DbGrid(page);
    identitiesList_->setObjectName(QStringLiteral("IdentitiesList"));
    identitiesList_->SetModel(identitiesModel_);
    identitiesList_->setEnabled(false); // display only: the buttons act on the logged-in identity
    identitiesList_->horizontalHeader()->setStretchLastSection(true);
    const QPixmap picture = IdentityStatusPicture();
    for (const char* field : {"default", "AutoLogin"}) {
        // field points to a string literal and so stays valid after the loop; picture is copied
        // into each painter, which for a QPixmap only shares the data.
        identitiesList_->SetCellPainter(field, [this, field, picture](dataset::RowId row, QPainter& painter,
                                                                      const QRect& rect) {
            // The picture is 16 pixels wide. In a cell 56 pixels wide starting at x 0, center()
            // gives 27, so the tick covers 20 to 35 and leaves 20 free on each side. A false field
            // leaves the cell without a picture.
            if (dm_.cdsIdentities.Field(row, field).AsBoolean())
                painter.drawPixmap(rect.center() - QPoint(7, 7), picture);
        });
    }
    layout->addWidget(identitiesList_, 1);

    auto* buttons = new QVBoxLayout;
    // Pairs each button's object name with the engine command it runs. Each command must exist in
    // actions_, as the loop looks it up by this name.
    const struct {
        const char* name;
        const char* command;
    } bound[] = {{"ButtonDefaultIdentity", "DefaultIdentity"},
                 {"btnAutoLogin", "AutoLogin"},
                 {"btnChangePassword", "ChangePassword"},
                 {"btnDeleteIdentities", "DeleteIdentity"},
                 {"btnReLogin", "ChangeIdentities"}};
    // The same node under which Program::CreateEngine made its command actions, so this form has
    // to be built after the engine.
    QObject* dmNode = ui::Ownership::Node(QStringLiteral("DM"));
    for (const auto& b : bound) {
        auto* button = NamedButton(page, b.name, "");
        ui::Bind(button, SharedCommandAction(dmNode, actions_[b.command]));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

// Puts the account list with its description and buttons on the left and the protocol tabs on the
// right. Both sides show the one current row of cdsAccounts, so moving in the list changes the
// edits on the right as well.
QWidget* TSettingsForm::BuildAccountsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Accounts"));
    auto* layout = new QHBoxLayout(page);

    auto* group = new QGroupBox(page);
    group->setObjectName(QStringLiteral("gbAccounts"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(NamedLabel(group, "lDiscraption", "Description"));
    description_ = NamedEdit(group, QStringLiteral("DescriptionEdit"));
    BindField("description", description_);
    groupLayout->addWidget(description_);
    accountsModel_ = new ui::DatasetModel(dm_.cdsAccounts, {{"description", "description", 0}}, this);
    accountsGrid_ = new ui::DbGrid(group);
    accountsGrid_->setObjectName(QStringLiteral("DBGrid"));
    accountsGrid_->SetModel(accountsModel_);
    accountsGrid_->horizontalHeader()->setStretchLastSection(true);
    accountsGrid_->setMinimumWidth(170);
    // A move to another account first stores the pending one.
    accountsGrid_->viewport()->installEventFilter(this);
    // Two filters are needed: mouse events of a Qt item view arrive at its viewport, key presses
    // at the view itself.
    accountsGrid_->installEventFilter(this);
    groupLayout->addWidget(accountsGrid_, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = NamedButton(group, "btnAddAssount", "Add");
    auto* remove = NamedButton(group, "btnDelAccount", "Delete");
    auto* test = NamedButton(group, "btnTest", "");
    // Test runs the engine's command through its shared action, while Add and Delete go to this
    // form's own handlers.
    ui::Bind(test, SharedCommandAction(ui::Ownership::Node(QStringLiteral("DM")), actions_["Test"]));
    connect(add, &QPushButton::clicked, this, [this] { btnAddAssountClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { btnDelAccountClick(); });
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(test);
    groupLayout->addLayout(buttons);
    layout->addWidget(group);

    protocols_ = new ui::GuardedTabWidget(page);
    protocols_->setObjectName(QStringLiteral("PageControl"));
    // One tab for each entry of kProtocolTabs, in table order. ShowProtocolTabs uses the tab's
    // index to look up the table again, so no tab may be inserted or left out here.
    for (int tab = 0; tab < static_cast<int>(std::size(kProtocolTabs)); ++tab)
        protocols_->AddTab(BuildProtocolTab(tab), QString::fromUtf8(kProtocolTabs[tab].caption),
                           QString::fromUtf8(kProtocolTabs[tab].code));
    layout->addWidget(protocols_, 1);
    return page;
}

// Each protocol tab has edits of its own, but they are bound to the same account fields: login,
// for example, has one edit and one binding on every tab. The table entry supplies the object
// names and says which of the optional parts the tab gets.
QWidget* TSettingsForm::BuildProtocolTab(int tab)
{
    const auto& spec = kProtocolTabs[tab];
    const QString suffix = QString::fromUtf8(spec.suffix);
    auto* page = new QWidget;
    page->setObjectName(QString::fromUtf8(spec.tab));
    auto* grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);
    // Joins "lbl", the stem and the tab's suffix, so that the same label has a different object
    // name on each tab.
    const auto label = [&](const char* stem, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), page);
        l->setObjectName(QStringLiteral("lbl") + QString::fromUtf8(stem) + suffix);
        return l;
    };
    const auto portEdit = [&](const char* name, const char* field) {
        auto* edit = NamedEdit(page, QString::fromUtf8(name));
        // Letters are refused while typing. A five-digit number above the range, such as 70000,
        // counts as intermediate for QIntValidator: it can stand in the edit, but
        // hasAcceptableInput is false for it.
        edit->setValidator(new QIntValidator(0, 65535, edit));
        edit->setFixedWidth(64);
        BindField(field, edit);
        return edit;
    };

    // Counts the rows actually used. With a host line, SMTP is in row 1, the check box in row 2
    // and log-in, password and e-mail in rows 3 to 5; without one, each moves up by one.
    int row = 0;
    if (spec.host) {
        auto* host = NamedEdit(page, QString::fromUtf8(spec.host));
        BindField("host", host);
        grid->addWidget(label("Host", spec.hostLabel), row, 0);
        grid->addWidget(host, row, 1);
        grid->addWidget(label("Port", "Port"), row, 2);
        grid->addWidget(portEdit(spec.port, "port"), row, 3);
        ++row;
    }

    auto* smtpLabel = label("SMTPServer", "SMTP server");
    auto* smtpServer = NamedEdit(page, QString::fromUtf8(spec.smtpServer));
    BindField("smtp_host", smtpServer);
    auto* smtpPortLabel = label("SMTPPort", "Port");
    auto* smtpPort = portEdit(spec.smtpPort, "smtp_host_port");
    grid->addWidget(smtpLabel, row, 0);
    grid->addWidget(smtpServer, row, 1);
    grid->addWidget(smtpPortLabel, row, 2);
    grid->addWidget(smtpPort, row, 3);
    // Gathers the SMTP controls of all tabs in one list, labels included, so that they can be
    // handled as a group whichever tab is in front.
    smtpControls_.insert(smtpControls_.end(), {smtpLabel, smtpServer, smtpPortLabel, smtpPort});
    // Only tabs whose table entry asks for it have this edit's events filtered; the list tells
    // these edits apart from the grid, which uses the same filter object.
    if (spec.smtpServerEnter) {
        smtpServer->installEventFilter(this);
        smtpServerEnterEdits_.push_back(smtpServer);
    }
    ++row;

    auto* auth = NamedCheckBox(page, spec.auth, "My SMTP server requires authentication");
    BindField("SMTPAuth", auth);
    auto* settings = NamedButton(page, spec.settings, "Settings");
    // Matches the unticked box at the start; from then on the toggled connection below keeps the
    // button in step.
    settings->setEnabled(false);
    auto* authRow = new QHBoxLayout;
    authRow->addWidget(auth, 1);
    authRow->addWidget(settings);
    if (spec.help) {
        auto* help = NamedButton(page, "btnSettingHelp", "?");
        help->setFixedWidth(help->sizeHint().height());
        connect(help, &QPushButton::clicked, this, [this] { btnSettingHelpClick(); });
        authRow->addWidget(help);
        smtpControls_.push_back(help);
    }
    grid->addLayout(authRow, row++, 0, 1, 4);
    smtpControls_.insert(smtpControls_.end(), {auth, settings});
    // One pair is added per call, so the position in tabSmtp_ equals the tab's index as long as
    // the tabs are built in order.
    tabSmtp_.push_back({auth, settings});
    // toggled also fires when code changes the box, which clicked does not, so the button follows
    // the value of another account too.
    connect(auth, &QCheckBox::toggled, settings, &QPushButton::setEnabled);
    connect(settings, &QPushButton::clicked, this, [this] { SmtpSettingsClick(); });

    auto* login = NamedEdit(page, QString::fromUtf8(spec.login));
    BindField("login", login);
    auto* password = NamedEdit(page, QString::fromUtf8(spec.password));
    ui::MaskEdit(password);
    passwordEdits_.push_back(password);
    // The password is not bound to its field as the other edits are; it goes through its own
    // handler. textEdited fires only for the user's typing, so filling the edit with setText does
    // not count as a change.
    connect(password, &QLineEdit::textEdited, this, [this, password] { EditPasswordChange(password); });
    auto* email = NamedEdit(page, QString::fromUtf8(spec.email));
    BindField("email", email);
    for (const auto& [stem, text, edit] : {std::tuple{"Login", "Login", login},
                                           std::tuple{"Password", "Password", password},
                                           std::tuple{"Email", "E-mail", email}}) {
        grid->addWidget(label(stem, text), row, 0);
        // The edit spans the three columns that hold the server, the port label and the port in
        // the rows above.
        grid->addWidget(edit, row++, 1, 1, 3);
    }

    if (spec.help) {
        auto* warning = NamedLabel(page, "lblDialupWarning",
                                   "Please be sure to have installed Internet Connection \r\n(See Program Help)");
        QFont bold = warning->font();
        bold.setBold(true);
        warning->setFont(bold);
        warning->setWordWrap(true);
        grid->addWidget(warning, row++, 0, 1, 4);
    }
    // row is now one past the last used row; giving that empty row the stretch keeps the controls
    // together at the top when another tab is taller.
    grid->setRowStretch(row, 1);
    return page;
}

// Builds the controls without their values and, apart from "Run now", without their handlers:
// Connect wires the rest, and MailClientTabSheetShow runs when the page is shown.
QWidget* TSettingsForm::BuildMiscPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("MailClientTabSheet"));
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    left->addWidget(NamedLabel(page, "lDefaultMailClient", "Default mail client"));
    auto* clientRow = new QHBoxLayout;
    mailClient_ = DropDownList(page, "MailClient");
    mailClient_->setMinimumWidth(190);
    // Takes the width from the 18 characters set below instead of the longest entry; a long client
    // entry would otherwise widen the whole dialog, whose size follows its layout.
    mailClient_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    mailClient_->setMinimumContentsLength(18);
    auto* runNow = NamedButton(page, "btnRunNow", "Run now");
    connect(runNow, &QPushButton::clicked, this, [this] { RunMailClient(); });
    clientRow->addWidget(mailClient_, 1);
    clientRow->addWidget(runNow);
    left->addLayout(clientRow);
    startAfterProcess_ = NamedCheckBox(page, "dcbStartAfterMailProcess", "Start mail client after mail processing");
    left->addWidget(startAfterProcess_);

    auto* languageGroup = new QGroupBox(QStringLiteral("Current language"), page);
    languageGroup->setObjectName(QStringLiteral("gbCurrentLanguage"));
    auto* languageLayout = new QVBoxLayout(languageGroup);
    language_ = DropDownList(languageGroup, "cbCurrentLanguage");
    languageLayout->addWidget(language_);
    left->addWidget(languageGroup);

    auto* dialGroup = new QGroupBox(page);
    dialGroup->setObjectName(QStringLiteral("GroupBox1"));
    auto* dialLayout = new QVBoxLayout(dialGroup);
    dialTo_ = NamedCheckBox(dialGroup, "chkDialTo", "Dial to");
    dialConnection_ = DropDownList(dialGroup, "cbDialTo");
    hangUp_ = NamedCheckBox(dialGroup, "cbHangup", "HangUp immediately");
    dialLayout->addWidget(dialTo_);
    dialLayout->addWidget(dialConnection_);
    dialLayout->addWidget(hangUp_);
    left->addWidget(dialGroup);
    left->addStretch();

    auto* autoGroup = new QGroupBox(page);
    autoGroup->setObjectName(QStringLiteral("gbAutoProcessMail"));
    auto* autoLayout = new QVBoxLayout(autoGroup);
    autoProcess_ = NamedCheckBox(autoGroup, "cbChackEnable", "Auto process mail");
    autoLayout->addWidget(autoProcess_);
    auto* every = new QHBoxLayout;
    hourUpDown_ = UpDown(autoGroup, "HourUpDown", "Hour", 0, 23);
    // The minutes begin at 1, so that 0 hours and 0 minutes cannot be chosen: the interval runs
    // from 1 minute to 23 hours 55 minutes. ShowEditionControls may narrow this further.
    minUpDown_ = UpDown(autoGroup, "MinUpDown", "Minuts", 1, 55);
    every->addWidget(NamedLabel(autoGroup, "lbEvery", "Every"));
    every->addWidget(hourUpDown_);
    every->addWidget(NamedLabel(autoGroup, "lbHours", "hours"));
    every->addWidget(minUpDown_);
    every->addWidget(NamedLabel(autoGroup, "lbMinuts", "minutes"));
    every->addStretch();
    autoLayout->addLayout(every);
    sound_ = NamedCheckBox(autoGroup, "SigChb", "Acustic signal by receiving mails");
    autoLayout->addWidget(sound_);
    right->addWidget(autoGroup);

    checkAttachments_ = NamedCheckBox(page, "cbCheckAttchments", "Check attachments");
    showRetrieval_ = NamedCheckBox(page, "cbShowRetrievForm", "Show retrieval status form");
    builtSmtp_ = NamedCheckBox(page, "cbBuiltSMTP", "Using built-in SMTP Server");
    startup_ = NamedCheckBox(page, "cbStartup", "Load Nettlegard at Windows Startup");
    for (QCheckBox* box : {checkAttachments_, showRetrieval_, builtSmtp_, startup_})
        right->addWidget(box);
    right->addStretch();
    return page;
}

// Ties the edit to a field of cdsAccounts. The callback hands over its own binding, which tells
// AccountFieldEdited which of the several edits on the same field was used.
void TSettingsForm::BindField(const char* field, QLineEdit* edit)
{
    auto* binding = new ui::FieldBinding(dm_.cdsAccounts, field, edit);
    binding->Edited = [this, binding] { AccountFieldEdited(binding); };
    bindings_.push_back(binding);
}

// The same for a check box; in this form it serves SMTPAuth, once on each protocol tab.
void TSettingsForm::BindField(const char* field, QCheckBox* box)
{
    auto* binding = new ui::FieldBinding(dm_.cdsAccounts, field, box);
    binding->Edited = [this, binding] { AccountFieldEdited(binding); };
    bindings_.push_back(binding);
}

void TSettingsForm::ShowEditionControls()
{
    const EditionPolicy& policy = paths_.policy;
    // The options are hidden, not left out, so the members stay valid in both editions and the
    // code that fills or connects them needs no test.
    for (QCheckBox* option : {sound_, startup_, checkAttachments_, showRetrieval_, builtSmtp_})
        option->setVisible(policy.Full());
    BuiltSMTPSet();
    // Keeps the overlap of the box's own range and the policy's. Limits of 5 and 60, for example,
    // would turn 1..55 into 5..55.
    minUpDown_->setRange(std::max(minUpDown_->minimum(), policy.TimerMinutesLowest()),
                         std::min(minUpDown_->maximum(), policy.TimerMinutesHighest()));
    // As nothing can be typed, the arrows are the way to change the minutes, and here each click
    // moves them by five.
    if (!policy.Full())
        minUpDown_->setSingleStep(5);
    ShowProtocolTabs();
}

void TSettingsForm::ShowProtocolTabs()
{
    if (paths_.policy.Full())
        return;
    // Edition 1.1 offers POP3 and Qex; an IMAP account already in the file keeps its page while shown.
    const int shown = settings_form::ProtocolTabOf(AccountText("proto").value_or(""));
    for (int tab = 0; tab < protocols_->count(); ++tab) {
        // As a string_view it is compared by its characters, and exactly: "Qex" must be spelled as
        // in the table.
        const std::string_view code = kProtocolTabs[tab].code;
        protocols_->setTabVisible(tab, code == "POP3" || code == "Qex" || tab == shown);
    }
}

// Wires the finished controls to their handlers, once, from the constructor. For check boxes it
// uses clicked and for drop-downs activated: both fire for the user's action but not when code
// sets the value, so filling the page from the settings does not report a change.
void TSettingsForm::Connect()
{
    // The handler's answer goes back to the tab widget, which lets it hold the user on a page.
    pages_->CanChange = [this](int index) { return SettingsPageControlChanging(index); };
    pages_->PageShown = [this](int index) {
        if (pages_->widget(index) == miscPage_)
            MailClientTabSheetShow();
    };
    protocols_->CanChange = [this](int index) { return PageControlChanging(index); };
    protocols_->UserChanged = [this](int) { PageControlUserChange(); };

    // The shown account is refreshed from two sides: the engine's notice and the grid's current
    // row. The tokens are kept for the destructor.
    accountToken_ = actions_.Account().Subscribe([this] { AccountShown(); });
    // AccountRowShown runs second, when the controls already show the new account.
    connect(accountsModel_, &ui::DatasetModel::CurrentRowChanged, this, [this] {
        AccountShown();
        AccountRowShown();
    });
    applyToken_ = actions_["ApplyAcc"].Subscribe([this] { UpdateApplyButton(); });
    connect(btnApply_, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(btnWizard_, &QPushButton::clicked, this, [this] { btnWizardClick(); });

    connect(autoProcess_, &QCheckBox::clicked, this, [this] { cbChackEnableClick(); });
    connect(sound_, &QCheckBox::clicked, this, [this] { SigChbClick(); });
    connect(startup_, &QCheckBox::clicked, this, [this] { cbStartupClick(); });
    connect(dialTo_, &QCheckBox::clicked, this, [this] { chkDialToClick(); });
    connect(builtSmtp_, &QCheckBox::clicked, this, [this](bool checked) {
        // Stored before BuiltSMTPSet runs, so that the SMTP controls are adjusted to the new value
        // and not to the previous one.
        settings_.BuiltInSmtp = checked;
        BuiltSMTPSet();
        SettingChanged();
    });
    // For boxes that need nothing but their value stored. The inner handler copies the member
    // pointer, since this helper's parameters are gone by the time of the click.
    const auto setting = [this](QCheckBox* box, bool EngineSettings::*member) {
        connect(box, &QCheckBox::clicked, this, [this, member](bool checked) {
            settings_.*member = checked;
            SettingChanged();
        });
    };
    setting(checkAttachments_, &EngineSettings::CheckAttachments);
    setting(showRetrieval_, &EngineSettings::ShowStatusWindow);
    setting(hangUp_, &EngineSettings::HangUpAfterJob);
    // valueChanged, unlike clicked, also fires when code changes the number, so setting the box
    // from elsewhere passes through here too unless its signals are blocked.
    connect(hourUpDown_, &QSpinBox::valueChanged, this, [this](int hours) {
        settings_.TimerHours = hours;
        SettingChanged();
    });
    connect(minUpDown_, &QSpinBox::valueChanged, this, [this](int minutes) {
        settings_.TimerMinutes = minutes;
        SettingChanged();
    });
    connect(dialConnection_, &QComboBox::activated, this, [this] {
        // The connection is kept by its name and not by its place in the list, which can shift
        // when the phonebook changes.
        settings_.DialUpConnection = dialConnection_->currentText().toStdString();
        SettingChanged();
    });
    // Unlike the options above, this one writes nothing to settings_ here: the choice stays in the
    // control, and only the change is reported. The same holds for the box that starts the client
    // after processing.
    connect(mailClient_, &QComboBox::activated, this, [this] { SettingChanged(); });
    // An entry may be longer than the box: the whole of it in the tip.
    connect(mailClient_, &QComboBox::currentTextChanged, mailClient_, &QComboBox::setToolTip);
    connect(startAfterProcess_, &QCheckBox::clicked, this, [this] { SettingChanged(); });
    connect(language_, &QComboBox::activated, this, [this] { cbCurrentLanguageChange(); });
}

} // namespace ntg
