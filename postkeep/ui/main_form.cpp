#include "postkeep/ui/main_form.h"

#include "ntg/ui/translation.h"
#include "platform/sys/paths.h"
#include "platform/ui/help_topic.h"
#include "platform/ui/messages.h"
#include "postkeep/ui/account_form.h"
#include "postkeep/ui/accounts_list.h"
#include "postkeep/ui/log_form.h"
#include "postkeep/ui/options_form.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <utility>

namespace postkeep {

namespace {

constexpr int kMaxTrayTip = 63;

// The program's picture: a letter in a tray, drawn so that it is sharp at every size.
QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 32, 48, 64}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        painter.setPen(QPen(QColor(0x1f, 0x3a, 0x68), unit));
        painter.setBrush(QColor(0xf4, 0xf1, 0xe6));
        const QRectF letter(2 * unit, 2.5 * unit, 12 * unit, 8 * unit);
        painter.drawRect(letter);
        painter.drawLine(letter.topLeft(), QPointF(8 * unit, 7 * unit));
        painter.drawLine(letter.topRight(), QPointF(8 * unit, 7 * unit));
        painter.setBrush(QColor(0x2e, 0x6d, 0xb4));
        painter.drawRect(QRectF(1 * unit, 10.5 * unit, 14 * unit, 4 * unit));
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

QString TfrmMain::TrayTip(const QString& caption)
{
    return caption.left(kMaxTrayTip);
}

TfrmMain::TfrmMain(PostkeepApp& app, QWidget* parent)
    : ui::MainForm(nullptr, parent), app_(app), firstLogStart_(app.Log().StartPosition())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Postkeep"));
    setWindowIcon(ProgramIcon());
    setMinimumSize(260, 200);
    resize(640, 420);
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(mdi_);

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [bar](const char* name, const QString& text) {
        QMenu* sub = bar->addMenu(text);
        sub->setObjectName(QString::fromLatin1(name));
        sub->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
        return sub;
    };
    QMenu* file = menu("File1", QStringLiteral("File"));
    AddAction(file, "Exit1", QStringLiteral("E&xit"), nullptr);
    QMenu* edit = menu("Edit1", QStringLiteral("Edit"));
    AddAction(edit, "Options1", QStringLiteral("Options"), &TfrmMain::ShowOptions);
    QMenu* view = menu("View1", QStringLiteral("View"));
    AddAction(view, "Logs1", QStringLiteral("Logs"), &TfrmMain::ShowLogs);
    QMenu* accounts = menu("Accounts1", QStringLiteral("Accounts"));
    AddAction(accounts, "Newaccount1", QStringLiteral("New account..."), &TfrmMain::NewAccount)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
    AddAction(accounts, "Editaccount1", QStringLiteral("Edit account..."), &TfrmMain::EditAccounts)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_E));
    AddAction(accounts, "DeletedMail1", QStringLiteral("Deleted Mail"), &TfrmMain::ShowDeletedMail);
    QMenu* help = menu("N1", QStringLiteral("?"));
    QAction* contents = help->addAction(QStringLiteral("Contents"));
    contents->setObjectName(QStringLiteral("Contents1"));
    connect(contents, &QAction::triggered, this, [this] { ShowHelpTopic("Bedienungsanleitung"); });

    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->setObjectName(QStringLiteral("TrayMenu"));
    QAction* restore = trayMenu_->addAction(QStringLiteral("Restore"));
    restore->setObjectName(QStringLiteral("Restore1"));
    QFont bold = restore->font();
    bold.setBold(true);
    restore->setFont(bold); // the default item
    connect(restore, &QAction::triggered, this, [this] { RestoreFromTray(); });
    QAction* trayExit = trayMenu_->addAction(QStringLiteral("E&xit"));
    trayExit->setObjectName(QStringLiteral("TrayExit1"));
    connect(trayExit, &QAction::triggered, this, [this] {
        tray_.SetVisible(false);
        QApplication::quit();
    });
    tray_.SetIcon(ProgramIcon());
    tray_.SetMenu(trayMenu_.get());
    connect(&tray_, &ui::TrayIcon::DoubleClicked, this, [this] { RestoreFromTray(); });

    translator_ = new ntg::FormTranslator(this);
    Loaded();

    options_ = std::make_unique<TfrmOptions>(app_.Settings(), this, this);
}

TfrmMain::~TfrmMain() = default;

QAction* TfrmMain::AddAction(QMenu* menu, const char* name, const QString& text, void (TfrmMain::*command)())
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    if (command)
        connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    else
        connect(action, &QAction::triggered, this, [] { QApplication::quit(); });
    return action;
}

void TfrmMain::Start(const std::vector<std::string>& arguments)
{
    std::string error;
    const bool serving = app_.StartServer(&error);
    app_.StartCollector(); // collecting goes on while the box below waits for the user
    const bool toTray = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return QString::fromStdString(argument).compare(QStringLiteral("/tray"), Qt::CaseInsensitive) == 0;
    });
    if (toTray && ui::TrayIcon::Available())
        MinimizeToTray();
    else
        show();
    if (!serving)
        ui::Messages().Show(ui::MessageKind::Error, windowTitle(), QString::fromStdString(error), this);
}

void TfrmMain::MinimizeToTray()
{
    if (!ui::TrayIcon::Available()) {
        showMinimized(); // without a notification area the task bar keeps the program reachable
        return;
    }
    tray_.SetToolTip(TrayTip(windowTitle()));
    tray_.SetVisible(true);
    hide();
}

void TfrmMain::RestoreFromTray()
{
    showNormal();
    raise();
    activateWindow();
    tray_.SetVisible(false);
}

void TfrmMain::changeEvent(QEvent* event)
{
    ui::MainForm::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && ui::TrayIcon::Available())
        // Later: hiding inside the state change confuses some window managers.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                MinimizeToTray();
        });
}

void TfrmMain::OnShow()
{
    // Every MDI child (the log window) closes whenever the main window shows.
    mdi_->closeAllSubWindows();
}

void TfrmMain::OnClose(bool& allow)
{
    (void)allow;
    QApplication::quit();
}

TfrmLog* TfrmMain::LogWindow() const
{
    return logWindow_ ? log_ : nullptr;
}

void TfrmMain::ShowLogs()
{
    if (logWindow_)
        return;
    // The first log window shows every entry since the start; later ones start at the end.
    log_ = new TfrmLog(app_.Log().Folder(), std::exchange(firstLogStart_, std::nullopt), *translator_);
    QMdiSubWindow* window = mdi_->addSubWindow(log_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    logWindow_ = window;
    window->showMaximized();
}

void TfrmMain::ShowOptions()
{
    options_->SetBindingFields(app_.Settings());
    if (options_->ShowModal() != ui::ModalResult::Ok)
        return;
    std::string error;
    if (!app_.ApplyOptions(options_->Result(), &error))
        ui::Messages().Show(ui::MessageKind::Error, windowTitle(), QString::fromStdString(error), this);
}

void TfrmMain::NewAccount()
{
    TAccountForm editor(app_, this, this);
    editor.EditNew();
}

void TfrmMain::EditAccounts()
{
    TAccountsListForm list(app_, this, this);
    const int answer = list.ShowModal();
    if (answer == ui::ModalResult::Yes) {
        NewAccount();
    } else if (answer == ui::ModalResult::Ok && list.SelectedLogin()) {
        TAccountForm editor(app_, this, this);
        editor.EditUser(*list.SelectedLogin());
    }
}

void TfrmMain::ShowDeletedMail()
{
    TAccountsListDeletedForm picker(app_, this, this);
    picker.ShowModal();
}

void TfrmMain::ShowHelpTopic(const std::string& topic)
{
    const std::string name = translator_->Text("frmMain.HelpFileName", "PK_Hilfe.chm").toStdString();
    const auto file = sys::FindResource("Postkeep", name);
    if (!file) {
        ui::Messages().Show(ui::MessageKind::Error, QString(),
                            QStringLiteral("Hilfedatei nicht gefunden / Helpfile not found\r\n") +
                                QString::fromStdString((sys::ExecutableFolder() / name).string()),
                            this);
        return;
    }
    std::string error;
    if (!ui::OpenHelpTopic(*file, topic, &error))
        ui::Messages().Show(ui::MessageKind::Error, QString(), QString::fromStdString(error), this);
}

} // namespace postkeep
