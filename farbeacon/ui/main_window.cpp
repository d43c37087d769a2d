/*
 * Builds the main window and connects it to the PublisherController, which makes the decisions.
 * User actions and a one-second timer go to the controller as calls, and it answers through the
 * window's own methods for fields, options, status text, file choice and tray icon. The
 * constructor's order matters: widgets first, then the parts and the controller, then the signal
 * connections, and the timer last. Parts that the caller does not supply are created here and
 * owned by the window.
 */
#include "farbeacon/ui/main_window.h"

#include "farbeacon/util.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/labeled_edit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace farbeacon {

namespace {

// Passes the size along, because a string_view need not end with a NUL.
QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Returns the widget with its own type, so that creating, naming and storing it fit into one
// expression.
template <typename T> T* Named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// about_ needs a Shell in the initialiser list already, so the window's own shell is made here and
// not with the other parts below. Members are built in declaration order, which means ownShell_
// has to be declared before about_.
MainWindow::MainWindow(std::filesystem::path settingsFile, MainWindowParts parts)
    : ownShell_(parts.shell ? nullptr : std::make_unique<DesktopShell>()),
      tick_(this),
      tray_(this),
      about_(parts.shell ? *parts.shell : *ownShell_, this)
{
    setObjectName("Main");
    // ShowTrayIcon picks from this list by number, so the order is fixed: 0 program, 1 inactive, 2
    // active, 3 updating.
    icons_ = {QIcon(":/farbeacon/farbeacon.png"), QIcon(":/farbeacon/inactive.png"), QIcon(":/farbeacon/active.png"),
              QIcon(":/farbeacon/updating.png")};
    setWindowIcon(icons_[0]);

    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(8, 8, 8, 4);
    columns->addWidget(BuildSettingsFrame(), 1);
    columns->addWidget(BuildControlFrame(), 0);
    setCentralWidget(central);

    auto* bar = Named(new QStatusBar(this), "SBar");
    bar->setSizeGripEnabled(false);
    statusText_ = Named(new QLabel(bar), "SBarText");
    // Room for two lines, whatever the text: a long one wraps, and the window never changes size.
    statusText_->setWordWrap(true);
    // Ignoring the text's width keeps a long message from widening the window.
    statusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusText_->setFixedHeight(2 * statusText_->fontMetrics().lineSpacing() + 2);
    statusText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(statusText_, 1);
    setStatusBar(bar);

    // Wraps the check box that BuildSettingsFrame created, so it cannot move above that call.
    autostartBox_ = std::make_unique<ArmedCheckBox>(autostartCheck_);

    // A supplied part is only pointed to and must outlive the window; a missing one is created and
    // kept in the matching own member. The same holds for the parts below.
    if (!parts.echo) {
        ownEcho_ = std::make_unique<HttpEchoRequest>(dispatcher_);
        parts.echo = ownEcho_.get();
    }
    if (!parts.addresses) {
        ownAddresses_ = std::make_unique<SystemAddresses>();
        parts.addresses = ownAddresses_.get();
    }
    if (!parts.uploader) {
        ownUploader_ = std::make_unique<FtpUploader>();
        parts.uploader = ownUploader_.get();
    }
    if (!parts.host) {
        ownHost_ = std::make_unique<WindowHost>();
        parts.host = ownHost_.get();
    }
    Shell& shell = parts.shell ? *parts.shell : *ownShell_;
    // The window passes itself twice, once for each of two roles. The widgets must exist by now,
    // since the controller reaches them through these references.
    controller_ = std::make_unique<PublisherController>(PublisherParts{*this, *this, prompter_, shell, *parts.host,
                                                                       *parts.echo, *parts.addresses, *parts.uploader,
                                                                       clock_, std::move(settingsFile)});

    // Connected only now because the handlers dereference controller_, and because the initial
    // states set while building should not reach it.
    for (int field = 0; field < kFtpFieldCount; ++field) {
        // textChanged also fires when SetFieldText changes a text, whereas editingFinished waits
        // for Enter or the loss of focus.
        connect(fields_[field], &QLineEdit::textChanged, this, [this, field] { controller_->FieldChanged(field); });
        connect(fields_[field], &QLineEdit::editingFinished, this, [this, field] { controller_->FieldLeft(field); });
    }
    // clicked comes from the user alone, so SetNetworkAccess and SetTimerMode do not trigger
    // OptionClicked.
    for (QRadioButton* option : {dialUpOption_, networkOption_, changeModeOption_, timerModeOption_})
        connect(option, &QRadioButton::clicked, this, [this] { controller_->OptionClicked(); });
    // toggled, unlike clicked, also fires when code changes the state, so SetPublisherActive leads
    // back into the controller.
    connect(activeCheck_, &QCheckBox::toggled, this, [this] { controller_->PublisherActiveClicked(); });
    connect(autostartCheck_, &QCheckBox::toggled, this, [this] { controller_->AutostartClicked(); });
    // The index is the number in the button's object name (Command1_0 to Command1_5), not its
    // place on screen.
    connect(buttons_[0], &QPushButton::clicked, this, [this] { HideWindow(); });
    connect(buttons_[1], &QPushButton::clicked, this, [this] { controller_->EndClicked(); });
    connect(buttons_[2], &QPushButton::clicked, this, [this] { ShowAbout(); });
    connect(buttons_[3], &QPushButton::clicked, this, [this] { controller_->HelpClicked(); });
    connect(buttons_[4], &QPushButton::clicked, this, [this] { controller_->ManualUpdateClicked(); });
    connect(buttons_[5], &QPushButton::clicked, this, [this] { controller_->BrowseWrapperFile(); });
    for (auto signal : {&ui::TrayIcon::Clicked, &ui::TrayIcon::ContextClicked, &ui::TrayIcon::DoubleClicked})
        connect(&tray_, signal, this, [this] { controller_->TrayIconClicked(); });

    Loaded();

    // The publishing clock runs from the window's creation to the program's end.
    tick_.OnTimer = [this] { controller_->Tick(); };
    tick_.SetInterval(1000);
    tick_.SetEnabled(true);
}

MainWindow::~MainWindow()
{
    // Stops the ticks before the members are destroyed, as the timer's handler uses controller_.
    tick_.SetEnabled(false);
}

// Creates the left-hand side and fills the member pointers on the way; the constructor connects
// the signals afterwards.
QWidget* MainWindow::BuildSettingsFrame()
{
    auto* frame = Named(new QGroupBox("Konfiguration"), "Frame1");
    auto* grid = new QGridLayout(frame);
    grid->setColumnStretch(1, 1);
    // The order is that of the field numbers, which serve as index into fields_, as grid row and
    // as suffix of the object name.
    const char* const labels[kFtpFieldCount] = {"Name des FTP-Servers: ", "FTP-Verzeichnis (opt.): ",
                                                "FTP-Benutzername: ",     "FTP-Passwort: ",
                                                "Lokale Wrapper-Datei: ", "Name auf FTP-Server: "};
    for (int field = 0; field < kFtpFieldCount; ++field) {
        auto* label = new QLabel(labels[field], frame);
        fields_[field] = Named(new QLineEdit(frame), QString("FtpTB_%1").arg(field));
        label->setBuddy(fields_[field]);
        grid->addWidget(label, field, 0);
        // The wrapper file's edit leaves column 2 free for the browse button; the others span both
        // columns.
        grid->addWidget(fields_[field], field, 1, 1, field == kWrapperFileField ? 1 : 2);
    }
    ui::MaskEdit(fields_[kPasswordField]);
    buttons_[5] = Named(new QPushButton("...", frame), "Command1_5");
    buttons_[5]->setFixedWidth(32);
    grid->addWidget(buttons_[5], kWrapperFileField, 2);

    // Two groups of options, each choosing one of two.
    const auto optionRow = [&](int row, const char* label, QRadioButton*& first, const char* firstText,
                               const QString& firstName, QRadioButton*& second, const char* secondText,
                               const QString& secondName) {
        // first and second are references to the member pointers, so these assignments set the
        // members themselves.
        first = Named(new QRadioButton(firstText, frame), firstName);
        second = Named(new QRadioButton(secondText, frame), secondName);
        // All four radio buttons share one parent, and Qt would treat them as a single exclusive
        // set; a group per row keeps the two choices apart.
        auto* group = new QButtonGroup(frame);
        group->addButton(first);
        group->addButton(second);
        first->setChecked(true);
        auto* row_ = new QHBoxLayout;
        row_->addWidget(first);
        row_->addWidget(second);
        row_->addStretch(1);
        grid->addWidget(new QLabel(label, frame), row, 0);
        grid->addLayout(row_, row, 1, 1, 2);
    };
    // The six fields occupy rows 0 to 5, so the options start at 6; another field would shift
    // every row number from here down.
    optionRow(6, "Internetzugang: ", dialUpOption_, "N&ormale Einwahl", "AccessTypOpt_0", networkOption_,
              "&Netzwerk/DSL", "AccessTypOpt_1");
    optionRow(7, "IP-Update: ", changeModeOption_, "Nur bei Ein&wahl", "UpdateTypOpt_0", timerModeOption_,
              "Fest über &Timer", "UpdateTypOpt_1");

    passiveCheck_ = Named(new QCheckBox("&Passives FTP", frame), "PassivChk");
    grid->addWidget(new QLabel("Datenaustausch: ", frame), 8, 0);
    grid->addWidget(passiveCheck_, 8, 1, 1, 2);
    autostartCheck_ = Named(new QCheckBox("J&a", frame), "AutoStartChk");
    grid->addWidget(new QLabel("Autostart: ", frame), 9, 0);
    grid->addWidget(autostartCheck_, 9, 1, 1, 2);
    activeCheck_ = Named(new QCheckBox("&Publisher aktiv", frame), "AppActiveChk");
    QFont bold = activeCheck_->font();
    bold.setBold(true);
    activeCheck_->setFont(bold);
    grid->addWidget(activeCheck_, 10, 0, 1, 3);
    return frame;
}

QWidget* MainWindow::BuildControlFrame()
{
    // Has no parent yet; the constructor's layout adopts it, as it does the settings frame.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = Named(new QGroupBox("Steuerung", column), "Frame6");
    auto* stack = new QVBoxLayout(frame);
    // Listed from top to bottom as shown, while index keeps each button's fixed number: "Man.
    // &Update" stands first but is buttons_[4].
    const struct {
        int index;
        const char* caption;
    } order[] = {{4, "Man. &Update"}, {0, "&Ausblenden"}, {3, "&Hilfe"}, {2, "&Info"}, {1, "&Ende"}};
    for (const auto& button : order) {
        buttons_[button.index] = Named(new QPushButton(button.caption, frame), QString("Command1_%1").arg(button.index));
        stack->addWidget(buttons_[button.index]);
    }
    stack->addStretch(1);
    layout->addWidget(frame, 1);

    auto* banner = new ClickablePicture("Image1", QIcon(":/farbeacon/banner.png").pixmap(168, 48),
                                        Text(kMakerBannerTip), column);
    // controller_ does not exist yet at this point; that works because the handler reads it only
    // when the banner is clicked.
    connect(banner, &ClickablePicture::Clicked, this, [this] { controller_->MakerBannerClicked(); });
    layout->addWidget(banner, 0, Qt::AlignHCenter | Qt::AlignBottom);
    return column;
}

bool MainWindow::Start(const std::vector<std::string>& arguments)
{
    // On false, main returns 0 without entering the event loop.
    return controller_->Start(arguments);
}

void MainWindow::SetStatusText(const std::string& text)
{
    statusText_->setText(DisplayText(text));
}

void MainWindow::SetCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

std::string MainWindow::FieldText(int field) const
{
    // at() throws on a bad number; a negative one becomes a huge index through the cast and is
    // caught as well.
    return fields_.at(static_cast<std::size_t>(field))->text().toStdString();
}

void MainWindow::SetFieldText(int field, const std::string& text)
{
    fields_.at(static_cast<std::size_t>(field))->setText(QString::fromStdString(text));
}

bool MainWindow::NetworkAccess() const
{
    return networkOption_->isChecked();
}

// Checks the wanted button and leaves it to the group to clear the other; unchecking the current
// one directly would have no effect in an exclusive group.
void MainWindow::SetNetworkAccess(bool network)
{
    (network ? networkOption_ : dialUpOption_)->setChecked(true);
}

bool MainWindow::TimerMode() const
{
    return timerModeOption_->isChecked();
}

void MainWindow::SetTimerMode(bool timer)
{
    (timer ? timerModeOption_ : changeModeOption_)->setChecked(true);
}

bool MainWindow::Passive() const
{
    return passiveCheck_->isChecked();
}

void MainWindow::SetPassive(bool passive)
{
    passiveCheck_->setChecked(passive);
}

bool MainWindow::PublisherActive() const
{
    return activeCheck_->isChecked();
}

void MainWindow::SetPublisherActive(bool active)
{
    activeCheck_->setChecked(active);
}

void MainWindow::ShowWindow()
{
    // showNormal also restores a minimised window, the state HideWindow uses when there is no
    // notification area.
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::HideWindow()
{
    // Without a notification area (some desktops have none) a hidden window could never come
    // back: it goes to the task bar instead.
    if (ui::TrayIcon::Available())
        hide();
    else
        showMinimized();
}

std::optional<std::string> MainWindow::ChooseWrapperFile(const std::string& presetPath, const std::string& folder)
{
    ui::FileDialogOptions options;
    options.caption = Text(kWrapperDialogTitle);
    // "*.*" of other systems is "*" here: file names need no dot.
    options.filters = {"Alle (*)", "HTML (*.htm*)", "SHTML (*.shtm*)", "PHP (*.php*)", "TXT (*.txt)"};
    options.fileName = QString::fromStdString(presetPath);
    options.directory = QString::fromStdString(folder);
    // No value means that no file was chosen, which the caller can tell apart from an empty path.
    const std::optional<QString> chosen = ui::Files().Open(options, this);
    if (!chosen)
        return std::nullopt;
    return chosen->toStdString();
}

void MainWindow::AddTrayIcon(const std::string& tip)
{
    tray_.SetToolTip(QString::fromStdString(tip));
    // Takes the window's current icon, which ShowTrayIcon may have changed, and sets it before the
    // tray icon becomes visible.
    tray_.SetIcon(windowIcon());
    tray_.SetVisible(true);
}

void MainWindow::ShowTrayIcon(int icon, const std::string& tip)
{
    // Valid numbers are 0 to 3; at() throws for others. The window and the tray get the same
    // picture, so the two stay in step.
    const QIcon& picture = icons_.at(static_cast<std::size_t>(icon));
    setWindowIcon(picture);
    tray_.SetToolTip(QString::fromStdString(tip));
    tray_.SetIcon(picture);
}

void MainWindow::RemoveTrayIcon()
{
    tray_.SetVisible(false);
}

void MainWindow::OnClose(bool& allow)
{
    // The controller decides whether the window may close; the reason tells it that the request
    // came from the close box.
    allow = controller_->QueryUnload(CloseReason::CloseBox);
}

void MainWindow::ShowAbout()
{
    about_.ShowInfo();
}

} // namespace farbeacon
