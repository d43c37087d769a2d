/*
 * Builds the main window in two stages and routes what the user does to the engine. The
 * constructor creates the widgets, the window's own actions and the tray icon and reads the
 * settings; Attach then takes the engine and the pages, fills the menus and sets up the timer, and
 * ShowAtStart brings up the window or the tray icon. Until Attach has run, engine_ is empty, so
 * handlers that can be called earlier test it first. Closing the window and both exit commands
 * meet in EndProgram, which tells the jobs to stop before it calls endProgram.
 */
#include "ntg/ui/main_window.h"

#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/jobs/mail_jobs.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/ui/command_actions.h"
#include "ntg/ui/filter_frame.h"
#include "ntg/ui/main_pictures.h"
#include "ntg/ui/splash_screen.h"
#include "ntg/ui/translation.h"
#include "ntg/ui/update_form.h"
#include "platform/sys/paths.h"
#include "platform/ui/action.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cctype>

namespace ntg {
namespace {

constexpr const char* kProgramFolderName = "Nettlegard";
// The mode list's grid: each item a cell of this size, icon at its top centre.
constexpr int kModeCellWidth = 96;
// IsOverModeIcon holds the icon positions that follow from this grid as plain numbers, so a change
// to the cell size needs a change there too.
constexpr int kModeCellHeight = 75;
constexpr int kModeItemHeight = 60;

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter as well: std::tolower is undefined for a negative char, which a byte above 127
    // can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The standard edit commands act on whatever editor has the focus; other widgets ignore them.
void EditFocused(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    // The meta object lists slots by full signature, so "cut" is looked up as "cut()", while
    // invokeMethod takes the bare name. Looking first keeps Qt from warning about a widget without
    // that slot.
    if (focus && focus->metaObject()->indexOfSlot(QByteArray(slot).append("()").constData()) >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

} // namespace

bool TrayStartRequested(const std::vector<std::string>& arguments)
{
    // The whole argument has to match: "/TRAY" counts, "/tray2" and "-tray" do not.
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return EqualsNoCase(argument, "/tray"); });
}

bool IsOverModeIcon(int x, int y)
{
    // A 32 pixel icon centred in a 96 pixel cell covers x from 32 to 63, so this range leaves two
    // pixels of margin on either side.
    if (x < 30 || x > 65)
        return false;
    // One inclusive band of y per mode, about one 75 pixel cell apart. The point (40, 100) lies in
    // the second band and counts as an icon; (40, 60) falls between the first two and does not.
    constexpr int ranges[][2] = {{5, 50}, {80, 125}, {150, 200}, {230, 275}, {305, 350}};
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [y](const int* range) { return y >= range[0] && y <= range[1]; });
}

GorselWindow::GorselWindow(Options options, QObject* owner) : ui::MainForm(owner), options_(std::move(options))
{
    setObjectName(QStringLiteral("GorselWindow"));
    setWindowTitle(QStringLiteral("Quorvak Nettlegard"));
    setMinimumSize(640, 480);
    resize(800, 560);

    // --- Mode list and work area ---
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("HSplitter"));
    modes_ = new QListWidget(splitter);
    modes_->setObjectName(QStringLiteral("WorkAreaModeListView"));
    modes_->setViewMode(QListView::IconMode);
    modes_->setFlow(QListView::TopToBottom);
    modes_->setWrapping(false);
    modes_->setMovement(QListView::Static);
    modes_->setResizeMode(QListView::Adjust);
    modes_->setIconSize(QSize(32, 32));
    // The grid, the zero spacing and the single unwrapped column keep the icons where
    // IsOverModeIcon expects them.
    modes_->setGridSize(QSize(kModeCellWidth, kModeCellHeight));
    modes_->setSpacing(0);
    modes_->setWordWrap(true);
    modes_->setSelectionMode(QAbstractItemView::SingleSelection);
    modes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    modes_->setFrameShape(QFrame::NoFrame);
    modes_->setMinimumWidth(kModeCellWidth + 4);
    // Without tracking, Qt reports mouse movement only while a button is held, and the hand cursor
    // would not follow a plain hover. The filter sits on the viewport because that is the widget
    // which receives a list's mouse events.
    modes_->viewport()->setMouseTracking(true);
    modes_->viewport()->installEventFilter(this);
    // The position in this array is the mode number: it picks the icon here and the page in
    // WorkAreaModeListViewSelectItem, so captions, icons and the pages given to Attach must keep
    // one order.
    const char* modeCaptions[kModeCount] = {"Incoming mail", "Deleted mail", "Filters", "Friends", "BlackList"};
    for (int i = 0; i < kModeCount; ++i) {
        auto* item = new QListWidgetItem(ModeIcon(i), QString::fromLatin1(modeCaptions[i]), modes_);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Every item as wide as its cell, so its icon sits at the cell's centre whatever its caption.
        item->setSizeHint(QSize(kModeCellWidth, kModeItemHeight));
    }
    SetStoredColumns(modes_, {QStringLiteral("Modes")});
    workArea_ = new QStackedWidget(splitter);
    workArea_->setObjectName(QStringLiteral("WorkArea"));
    splitter->addWidget(modes_);
    splitter->addWidget(workArea_);
    // Extra width goes to the work area. The list cannot be collapsed and keeps at least 96 + 4 =
    // 100 pixels, enough for one column of cells.
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(0, 0);
    splitter->setCollapsible(0, false);
    splitter->setSizes({kModeCellWidth + 4, 10 * kModeCellWidth});
    setCentralWidget(splitter);
    // Connected only now because the handler uses workArea_, which has to exist before a selection
    // can reach it.
    connect(modes_, &QListWidget::itemSelectionChanged, this, &GorselWindow::WorkAreaModeListViewSelectItem);

    // --- Tool bar ---
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(24, 24));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, toolBar);
    receiveButton_ = new QToolButton(toolBar);
    receiveButton_->setObjectName(QStringLiteral("ToolButton1"));
    receiveButton_->setText(QStringLiteral("Receive Mail"));
    receiveButton_->setIcon(ActionImages().value(0));
    receiveButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    receiveButton_->setAutoRaise(true);
    toolBar->addWidget(receiveButton_);
    connect(receiveButton_, &QToolButton::clicked, this, &GorselWindow::ToolButton1Click);
    // These buttons stay blank until Attach gives each its action. Numbering goes on after the
    // receive button: index 0 is "ToolButton2" and index 4 is "ToolButton6".
    for (std::size_t i = 0; i < boundButtons_.size(); ++i) {
        auto* button = new QToolButton(toolBar);
        button->setObjectName(QStringLiteral("ToolButton%1").arg(i + 2));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        toolBar->addWidget(button);
        boundButtons_[i] = button;
    }

    // --- Status bar: one simple panel ---
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->installEventFilter(this);

    // --- Actions and menus (filled with the engine's commands by Attach) ---
    NewAction("EditCut1", "Cu&t", [] { EditFocused("cut"); });
    NewAction("EditCopy1", "&Copy", [] { EditFocused("copy"); });
    NewAction("EditPaste1", "&Paste", [] { EditFocused("paste"); });
    NewAction("EditSelectAll1", "Select &All", [] { EditFocused("selectAll"); });
    NewAction("EditUndo1", "&Undo", [] { EditFocused("undo"); });
    // Deletion goes through a key press instead of a named slot, so the focused widget handles it
    // like the real key. sendEvent returns only after delivery, which is why the event can live on
    // the stack.
    NewAction("EditDelete1", "&Delete", [] {
        if (QWidget* focus = QApplication::focusWidget()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(focus, &press);
        }
    });
    NewAction("HelpContents", "&Contents", [this] { OpenHelpTopic("Bedienungsanleitung"); });
    NewAction("FileExit", "E&xit", [this] { close(); });
    NewAction("About", "About...", [this] { AboutExecute(); });
    NewAction("menUpdate", "Update", [this] { menUpdateClick(); });
    // Unlike "FileExit", which closes the window and gets to EndProgram through OnClose, the
    // tray's exit calls EndProgram directly.
    NewAction("Exit2", "E&xit", [this] { EndProgram(); });
    fileMenu_ = menuBar()->addMenu(QStringLiteral("File"));
    fileMenu_->menuAction()->setObjectName(QStringLiteral("File1"));
    editMenu_ = menuBar()->addMenu(QStringLiteral("Edit"));
    editMenu_->menuAction()->setObjectName(QStringLiteral("Edit1"));
    helpMenu_ = menuBar()->addMenu(QStringLiteral("Help"));
    helpMenu_->menuAction()->setObjectName(QStringLiteral("Help1"));
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("TrayMenu"));

    // --- Tray icon ---
    imageListR_ = ReceiveFrames();
    imageListP_ = ProcessFrames();
    imageListTray_ = {IdleTrayIcon()};
    setWindowIcon(imageListTray_.value(0));
    tray_.setObjectName(QStringLiteral("CoolTrayIcon"));
    tray_.SetIcon(imageListTray_.value(0));
    tray_.SetMenu(trayMenu_);
    tray_.SetToolTip(windowTitle());
    connect(&tray_, &ui::TrayIcon::Clicked, this, &GorselWindow::RestoreFromTray);
    connect(&tray_, &ui::TrayIcon::DoubleClicked, this, &GorselWindow::RestoreFromTray);
    // Qt tells no mouse movement over the icon: the hint follows every new caption instead.
    connect(this, &QWidget::windowTitleChanged, &tray_, &ui::TrayIcon::SetToolTip);
    engineTimer_.setObjectName(QStringLiteral("EngineTimer"));

    translator_ = new FormTranslator(this);
    translator_->translator().OnLanguageChanged = [this](Language) { TranslatorLanguageChanged(); };
    // A virtual call inside a constructor reaches this class's own version, so an override in a
    // derived class would not run here. Loaded comes before FormCreate, and the trace reports them
    // in that order.
    Loaded();
    FormCreate();
}

GorselWindow::~GorselWindow() = default;

void GorselWindow::Loaded()
{
    ui::MainForm::Loaded();
    Trace("Loaded");
}

void GorselWindow::FormCreate()
{
    // Read now rather than at the first activation: a start in the tray may save before then.
    LoadMainIni();
    // Both conditions are needed: an edition whose policy is not full ignores "/tray" and starts
    // with its window shown.
    startInTray_ = options_.policy.Full() && TrayStartRequested(options_.arguments);
    Trace("FormCreate");
}

void GorselWindow::Trace(const std::string& step) const
{
    if (options_.trace)
        options_.trace(step);
}

ui::Action* GorselWindow::NewAction(const char* name, const char* caption, std::function<void()> execute)
{
    // The name given here is the key for WindowAction, and Attach looks its menu items up by it,
    // so renaming an action means changing both places.
    auto* action = new ui::Action(this, QString::fromLatin1(name));
    action->SetCaption(QString::fromLatin1(caption));
    action->OnExecute = std::move(execute);
    windowActions_.push_back(action);
    return action;
}

ui::Action* GorselWindow::WindowAction(const QString& name) const
{
    // The comparison is exact, including case. Callers in this class use the result without a null
    // test, so they may only ask for names that the constructor has registered.
    for (ui::Action* action : windowActions_)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// Meant to run once, since pages, menu items and separators are appended and a second call would
// add them again. The engine is stored first because the lookups below and the timer callback go
// through engine_.
void GorselWindow::Attach(MainWindowEngine engine, const std::array<QWidget*, kModeCount>& pages,
                          TFilterFrame& filterFrame, QWidget* statusWindow)
{
    engine_.emplace(std::move(engine));
    statusWindow_ = statusWindow;
    for (QWidget* page : pages)
        workArea_->addWidget(page);
    // The empty page: an index without a page shows none.
    auto* none = new QWidget(workArea_);
    // It has to be added after the pages: WorkAreaModeListViewSelectItem takes the last index of
    // the stack to be the empty page. With five pages that is index 5.
    workArea_->addWidget(none);
    workArea_->setCurrentWidget(none);

    const auto dm = [this](const char* name) { return ActionNamed(engine_->dmActions, name); };
    for (ui::Action* action : engine_->dmActions)
        action->SetImageList(&ActionImages());
    // Matched to boundButtons_ by position, so the list needs exactly one name per button, and
    // each name must exist among the engine's actions because the result is dereferenced at once.
    const char* bound[] = {"ProcessMail", "RunMailClient", "CustomizeActionBars", "Brisklet", "Tallyvane"};
    for (std::size_t i = 0; i < boundButtons_.size(); ++i)
        boundButtons_[i]->setDefaultAction(dm(bound[i])->qaction());

    const auto own = [this](const char* name) { return WindowAction(QString::fromLatin1(name))->qaction(); };
    fileMenu_->addAction(filterFrame.Action(FilterAction::FilterExport)->qaction());
    fileMenu_->addAction(filterFrame.Action(FilterAction::FilterImport)->qaction());
    fileMenu_->addSeparator();
    fileMenu_->addAction(own("FileExit"));
    for (const char* name : {"EditCopy1", "EditCut1", "EditDelete1", "EditPaste1", "EditSelectAll1", "EditUndo1"})
        editMenu_->addAction(own(name));
    helpMenu_->addAction(own("HelpContents"));
    helpMenu_->addSeparator();
    helpMenu_->addAction(dm("Brisklet")->qaction());
    helpMenu_->addAction(dm("Tallyvane")->qaction());
    helpMenu_->addSeparator();
    // The separator belongs to the update item. Without that item, "About" follows the separator
    // added just above, so two never stand side by side.
    if (options_.policy.Full()) {
        helpMenu_->addAction(own("menUpdate"));
        helpMenu_->addSeparator();
    }
    helpMenu_->addAction(own("About"));

    trayMenu_->addAction(dm("ReceiveIdentityMail")->qaction());
    trayMenu_->addAction(dm("ProcessMail")->qaction());
    trayMenu_->addAction(dm("RunMailClient")->qaction());
    trayMenu_->addSeparator();
    trayMenu_->addAction(dm("CustomizeActionBars")->qaction());
    trayMenu_->addSeparator();
    trayMenu_->addAction(own("About"));
    trayMenu_->addSeparator();
    trayMenu_->addAction(own("Exit2"));

    // The callback reads engine_, so it is set only after the engine is stored, and the timer gets
    // its callback and interval before it is enabled.
    engineTimer_.OnTimer = [this] { engine_->actions.TimerFired(); };
    SetTimerInterval(engine_->settings.TimerInterval());
    SetTimerEnabled(engine_->settings.TimerEnabled);
    TranslatorLanguageChanged();
}

void GorselWindow::ShowAtStart(std::chrono::milliseconds trayWait)
{
    if (const QScreen* desktop = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(desktop->availableGeometry().center());
        move(frame.topLeft());
    }
    if (!startInTray_) {
        show();
        return;
    }
    // At the start of a session the notification area may come up after the program.
    const auto deadline = std::chrono::steady_clock::now() + trayWait;
    // Events are handled in slices of 100 ms, so the wait can overrun: with a trayWait of 250 ms
    // the last slice starts near 200 and ends near 300. A wait of zero goes straight to the test
    // below.
    while (!ui::TrayIcon::Available() && std::chrono::steady_clock::now() < deadline)
        ui::PumpEventsFor(std::chrono::milliseconds(100));
    if (ui::TrayIcon::Available())
        tray_.SetVisible(true);
    else
        showMinimized();
}

void GorselWindow::LoadMainIni()
{
    settings_ = MainSettings::Load(options_.mainIni);
}

void GorselWindow::SaveMainIni()
{
    settings_.Save(options_.mainIni);
}

Translator& GorselWindow::MainTranslator()
{
    return translator_->translator();
}

void GorselWindow::SetTimerEnabled(bool enabled)
{
    engineTimer_.SetEnabled(enabled);
}

void GorselWindow::SetTimerInterval(std::chrono::milliseconds interval)
{
    // Clamped before the cast, as a count beyond the range of int would not survive it. The
    // longest interval is thus 2147483647 ms, a little under 25 days.
    engineTimer_.SetInterval(static_cast<int>(std::min<std::chrono::milliseconds::rep>(interval.count(), INT32_MAX)));
}

void GorselWindow::ToolButton1Click()
{
    if (!engine_)
        return;
    // The order of the tests matters: with dial-up enabled the online test is not run at all, and
    // an empty isOnline counts as online, since calling an empty std::function would throw.
    if (engine_->settings.DialUpEnabled || !engine_->isOnline || engine_->isOnline()) {
        ActionNamed(engine_->dmActions, "ReceiveIdentityMail")->Execute();
        return;
    }
    ui::Messages().Show(ui::MessageKind::Warning, QString(),
                        translator_->Text("NoConnection", "Build the connection please"));
}

void GorselWindow::OpenHelpTopic(const std::string& topic)
{
    const auto helpFile = sys::FindResource(kProgramFolderName, settings_.HelpFileName);
    QString problem;
    std::string error;
    // The first obstacle found decides the message, and the order protects the calls: the file is
    // known to exist before it is dereferenced, and openHelpTopic is known to be set before it is
    // called.
    if (!helpFile)
        problem = QStringLiteral("The help file \"%1\" was not found.").arg(QString::fromStdString(settings_.HelpFileName));
    else if (!openHelpTopic)
        problem = QStringLiteral("Help is not available in this version.");
    else if (!openHelpTopic(*helpFile, topic, &error))
        problem = QString::fromStdString(error);
    if (!problem.isEmpty())
        ui::Messages().Show(ui::MessageKind::Error, QString(), problem);
}

void GorselWindow::SetTrayState(TrayState state)
{
    // Turning every state into Idle here keeps the animation out of reduced editions without a
    // test at each caller.
    if (!options_.policy.Full())
        state = TrayState::Idle;
    switch (state) {
    case TrayState::Checking:
        tray_.SetAnimation(imageListR_, 400);
        break;
    case TrayState::Processing:
        tray_.SetAnimation(imageListP_, 400);
        break;
    case TrayState::Idle:
        tray_.SetAnimation({}, 0);
        // The idle icon is set after the animation is cleared, so it is the last picture the tray
        // is given.
        tray_.SetIcon(imageListTray_.value(0));
        break;
    }
}

void GorselWindow::AddStatusPanel(QWidget* panel)
{
    statusBar()->addPermanentWidget(panel, 1);
}

void GorselWindow::HideToTray()
{
    // Without a notification area a hidden window could never come back.
    if (!ui::TrayIcon::Available())
        return;
    // The icon is shown before the window is hidden, so there is always something left to click
    // on.
    tray_.SetVisible(true);
    hide();
}

void GorselWindow::RestoreFromTray()
{
    // showNormal also ends the minimised state. A double click may arrive as a click as well and
    // run this twice; the second run finds the window already back and ends in the same state.
    showNormal();
    raise();
    activateWindow();
    tray_.SetVisible(false);
}

void GorselWindow::StatusBarClick()
{
    // statusWindow_ is a QPointer and turns null when the window is destroyed, so a late click
    // does nothing.
    if (statusWindow_)
        statusWindow_->setVisible(!statusWindow_->isVisible());
}

void GorselWindow::AboutExecute()
{
    SplashScreen about(nullptr, this);
    about.setCursor(Qt::ArrowCursor);
    about.ShowModal();
}

void GorselWindow::OnShow()
{
    // Every showing starts on the in-box, and the list says so.
    modes_->setCurrentRow(0);
    // Called directly because setCurrentRow sends no selection signal when the first row is
    // already selected, and the page might then not match the list.
    WorkAreaModeListViewSelectItem();
}

void GorselWindow::OnClose(bool& allow)
{
    (void)allow;
    // The flag stays as the caller set it; ending the program does not depend on it.
    EndProgram();
}

void GorselWindow::EndProgram()
{
    // A job runs in a nested event loop below this call: it is only told to stop, and the
    // program ends when control is back in the outer loop, so nothing is freed beneath it.
    if (engine_)
        engine_->jobs.Stop();
    if (endProgram)
        endProgram();
}

void GorselWindow::changeEvent(QEvent* event)
{
    ui::MainForm::changeEvent(event);
    // This also covers a minimise that comes from the window manager. The delayed call tests
    // isMinimized again because the user may have restored the window meanwhile, and naming this
    // as context cancels the call if the window is destroyed first.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && ui::TrayIcon::Available())
        // Hiding inside the state change would fight the window manager's own handling.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                HideToTray();
        });
}

bool GorselWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == modes_->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        modes_->viewport()->setCursor(IsOverModeIcon(at.x(), at.y()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (watched == statusBar() && event->type() == QEvent::MouseButtonRelease) {
        StatusBarClick();
    }
    // Both watched events are passed on to the base class, so the list and the status bar still
    // get their normal handling.
    return ui::MainForm::eventFilter(watched, event);
}

void GorselWindow::WorkAreaModeListViewSelectItem()
{
    const QList<QListWidgetItem*> selected = modes_->selectedItems();
    if (selected.isEmpty())
        return; // a de-selection hides nothing
    const int index = modes_->row(selected.front());
    // With six pages in the stack, rows 0 to 4 select their own page and anything else falls to
    // index 5, the empty one. If there are fewer pages than modes, the rows left over get the
    // empty page too.
    workArea_->setCurrentIndex(index < kModeCount && index < workArea_->count() - 1 ? index : workArea_->count() - 1);
}

void GorselWindow::TranslatorLanguageChanged()
{
    // The mode captions carry the row counts in the new language.
    if (engine_) {
        // The language can change before Attach, when there are no counts to refresh; Attach calls
        // this method again at its end to catch up.
        engine_->actions.InBoxDataChange();
        engine_->actions.DelBoxDataChange();
    }
    receiveButton_->setText(translator_->Text("DM.ReceiveIdentityMail.Caption", "Receive Mail"));
}

void GorselWindow::menUpdateClick()
{
    UpdateSettings update{settings_.UpdateUrl,   settings_.UpdateDate, settings_.ProxyServer,
                          settings_.ProxyPort,   settings_.ProxyUser,  settings_.ProxyPassword};
    // The answer is copied out so that the form is gone before the browser opens and close()
    // begins to end the program.
    bool download = false;
    {
        TUpdFrm form(std::move(update), nullptr, this);
        form.ShowModal();
        download = form.DownloadWanted();
    }
    if (!download)
        return;
    QDesktopServices::openUrl(QUrl(QString::fromStdString(settings_.UpdateUrl)));
    close();
}

void GorselWindow::AddAddressBookItem(QAction* listContact)
{
    // Both inserts go before "Exit", which gives the order item, separator, "Exit". Attach must
    // have run first: Qt appends at the end when the given action is not in the menu.
    QAction* exit = WindowAction(QStringLiteral("FileExit"))->qaction();
    fileMenu_->insertAction(exit, listContact);
    fileMenu_->insertSeparator(exit);
}

} // namespace ntg
