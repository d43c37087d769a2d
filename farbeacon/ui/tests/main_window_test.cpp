// The main window and the about window offscreen: controls and captions, what each control
// does, the tray icon's picture and tip, closing, the file dialog and the about window, with
// message boxes and file dialogs scripted and the network parts recorded.
#include "farbeacon/ui/main_window.h"

#include "farbeacon/about.h"
#include "farbeacon/tests/fakes.h"
#include "platform/ui/testing/qt_test.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace farbeacon {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace farbeacon::fakes;

// An echo request that never answers on its own.
struct IdleEcho : EchoRequest {
    // Keeps the address and reports itself as running until Cancel. As no answer follows, a test
    // that starts a request ends at the moment of asking and can read from `urls` which address
    // was asked.
    void Execute(const std::string& url) override
    {
        urls.push_back(url);
        running = true;
    }
    bool IsRunning() const override { return running; }
    void Cancel() override { running = false; }
    std::string GetChunk(std::size_t) override { return {}; }
    long ResponseCode() const override { return 0; }
    std::string ResponseText() const override { return {}; }
    std::vector<std::string> urls;
    bool running = false;
};

class MainWindowTest : public ::testing::Test {
protected:
    // Gives the test a folder of its own. The process id in the name keeps test programs running
    // at the same time apart, and removing the folder first clears what an earlier process with
    // the same id may have left. XDG_CONFIG_HOME points below it, so a lookup of the user's
    // configuration folder through that variable lands there too; it has to be set before Open
    // builds the window.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("farbeacon-window-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override
    {
        // The window goes first, while its folder and the fakes it points to still exist.
        window_.reset();
        fs::remove_all(dir_);
    }

    // Writes the settings file that Open passes to the window, so it has to run before Open. A
    // failed ASSERT returns from this helper alone; the test body then goes on, with the failure
    // recorded.
    void Store(const PublisherSettings& settings) { ASSERT_TRUE(settings.Save(SettingsFile(dir_))); }
    // Settings with which a manual update gets as far as the upload or the echo request. The
    // remaining members keep their defaults, and tests change a copy.
    static PublisherSettings Complete()
    {
        PublisherSettings settings;
        settings.server = "ftp.example.org";
        settings.user = "alice";
        // The euro sign takes three bytes in UTF-8, so text handled byte by byte on its way
        // through the file or the field would no longer match.
        settings.password = "Geh€im";
        settings.wrapperFile = "/srv/ip(muster).htm";
        settings.remoteName = "ip.htm";
        return settings;
    }
    // Builds the window on the fixture's folder and fakes, then runs its Start, which must not ask
    // for the program's end. The window gets plain pointers; the fixture stays the owner of the
    // fakes. The returned reference holds until TearDown.
    MainWindow& Open(const std::vector<std::string>& arguments = {})
    {
        window_ = std::make_unique<MainWindow>(SettingsFile(dir_),
                                               MainWindowParts{&echo_, &addresses_, &uploader_, &shell_, &host_});
        EXPECT_TRUE(window_->Start(arguments));
        return *window_;
    }
    // Finds a control by its object name below `window_`, so Open must have run before.
    template <typename T> T* Control(const QString& name) { return ui::ChildAs<T>(window_.get(), name); }
    // Hidden to the tray; offscreen there is no notification area, so the window is minimised.
    static bool Hidden(const QWidget& window) { return !window.isVisible() || window.isMinimized(); }
    // Reads the label inside the status bar, not QStatusBar's own message.
    QString Status() { return Control<QLabel>("SBarText")->text(); }

    fs::path dir_;
    IdleEcho echo_;
    FakeAddresses addresses_;
    FakeUploader uploader_;
    FakeShell shell_;
    FakeHost host_;
    // Declared last and so destroyed first: the window must not outlive the fakes above, whose
    // addresses it holds.
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, ControlsAndCaptions)
{
    MainWindow& window = Open();
    EXPECT_EQ(window.objectName(), "Main");
    EXPECT_EQ(window.windowTitle(), "Farbeacon");
    EXPECT_TRUE(window.isVisible());
    // text() returns a caption with its ampersand, so these comparisons cover the keyboard
    // shortcuts as well as the words.
    const std::pair<const char*, const char*> captions[] = {
        {"Command1_0", "&Ausblenden"},     {"Command1_1", "&Ende"},           {"Command1_2", "&Info"},
        {"Command1_3", "&Hilfe"},          {"Command1_4", "Man. &Update"},    {"Command1_5", "..."},
        {"AccessTypOpt_0", "N&ormale Einwahl"}, {"AccessTypOpt_1", "&Netzwerk/DSL"},
        {"UpdateTypOpt_0", "Nur bei Ein&wahl"}, {"UpdateTypOpt_1", "Fest über &Timer"},
        {"PassivChk", "&Passives FTP"},    {"AutoStartChk", "J&a"},           {"AppActiveChk", "&Publisher aktiv"},
    };
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(Control<QAbstractButton>(name)->text(), QString::fromUtf8(caption)) << name;
    EXPECT_EQ(Control<QGroupBox>("Frame1")->title(), "Konfiguration");
    EXPECT_EQ(Control<QGroupBox>("Frame6")->title(), "Steuerung");
    const char* const labels[] = {"Name des FTP-Servers: ", "FTP-Verzeichnis (opt.): ", "FTP-Benutzername: ",
                                  "FTP-Passwort: ",         "Lokale Wrapper-Datei: ",   "Name auf FTP-Server: "};
    for (int field = 0; field < kFtpFieldCount; ++field) {
        auto* edit = Control<QLineEdit>(QString("FtpTB_%1").arg(field));
        const QList<QLabel*> all = window.findChildren<QLabel*>();
        // Finds the label by its buddy link to the field rather than by name or place. This link
        // is also what makes a label's shortcut move the focus to its field. FtpTB_0 must pair
        // with the first text, FtpTB_5 with the last.
        const auto label = std::find_if(all.begin(), all.end(), [&](QLabel* l) { return l->buddy() == edit; });
        ASSERT_NE(label, all.end()) << field;
        EXPECT_EQ((*label)->text(), QString::fromUtf8(labels[field]));
    }
    EXPECT_EQ(Control<QLineEdit>("FtpTB_3")->echoMode(), QLineEdit::Password);
    EXPECT_NE(Control<QStatusBar>("SBar"), nullptr);
    EXPECT_FALSE(Control<QLabel>("Image1")->toolTip().isEmpty());
    ui::SaveScreenshot(&window, "farbeacon_main");
}

TEST_F(MainWindowTest, TheStoredSettingsFillTheControls)
{
    PublisherSettings settings = Complete();
    settings.remoteFolder = "www";
    settings.networkAccess = true;
    settings.timerMode = true;
    settings.passive = true;
    Store(settings);
    Open();
    EXPECT_EQ(Control<QLineEdit>("FtpTB_0")->text(), "ftp.example.org");
    EXPECT_EQ(Control<QLineEdit>("FtpTB_1")->text(), "www");
    EXPECT_EQ(Control<QLineEdit>("FtpTB_3")->text(), QString::fromUtf8("Geh€im"));
    EXPECT_TRUE(Control<QRadioButton>("AccessTypOpt_1")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>("UpdateTypOpt_1")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("PassivChk")->isChecked());
    // Without the autostart argument even complete settings leave the publisher off, and the tip
    // then has no state in parentheses.
    EXPECT_FALSE(Control<QCheckBox>("AppActiveChk")->isChecked());
    EXPECT_EQ(window_->Tray().ToolTip(), "Farbeacon");
}

TEST_F(MainWindowTest, AutostartHidesAndActivatesAndTypingSwitchesOff)
{
    Store(Complete());
    // Lower case with a trailing blank here, upper case without one in the next test: both
    // spellings have to activate the publisher.
    MainWindow& window = Open({"/autostart "});
    EXPECT_TRUE(Hidden(window));
    EXPECT_FALSE(ui::TrayIcon::Available());
    EXPECT_TRUE(window.isMinimized()) << "no notification area: the task bar keeps it";
    EXPECT_TRUE(Control<QCheckBox>("AppActiveChk")->isChecked());
    EXPECT_EQ(window.Tray().ToolTip(), "Farbeacon (aktiviert)");
    // QIcon has no comparison operator. Copies of one icon share their cache key, so equal keys
    // show that it is the very picture StateIcon returns.
    EXPECT_EQ(window.Tray().CurrentIcon().cacheKey(), window.StateIcon(2).cacheKey());
    EXPECT_EQ(window.windowIcon().cacheKey(), window.StateIcon(2).cacheKey()) << "the window's icon follows";

    window.ShowWindow();
    EXPECT_FALSE(Hidden(window));
    // A real key event, so the field reports an edit as it does for a person typing; one character
    // is enough to deactivate.
    QTest::keyClick(Control<QLineEdit>("FtpTB_1"), Qt::Key_W);
    EXPECT_FALSE(Control<QCheckBox>("AppActiveChk")->isChecked());
    EXPECT_EQ(window.Tray().ToolTip(), "Farbeacon (deaktiviert)");
    EXPECT_EQ(window.Tray().CurrentIcon().cacheKey(), window.StateIcon(1).cacheKey());
}

TEST_F(MainWindowTest, AnUploadShowsItselfInTheTray)
{
    Store(Complete());
    MainWindow& window = Open({"/AUTOSTART"});
    addresses_.list = {"100.64.0.1"};
    std::vector<QString> tips;
    // Looks at the window from inside the upload, because the updating state is over once the
    // click returns: the tip is then back to "aktiviert". The single entry in `tips` also shows
    // that one upload ran.
    uploader_.during = [&] {
        tips.push_back(window.Tray().ToolTip());
        EXPECT_EQ(window.windowIcon().cacheKey(), window.StateIcon(3).cacheKey());
    };
    window.ShowWindow();
    ui::Click(&window, "Command1_4");
    EXPECT_THAT(uploader_.addresses, ElementsAre("100.64.0.1"));
    EXPECT_THAT(tips, ElementsAre("Farbeacon (IP im Update)"));
    EXPECT_EQ(window.Tray().ToolTip(), "Farbeacon (aktiviert)");
    EXPECT_EQ(Status(), "Die aktuelle IP lautet 100.64.0.1 ... starte FTP-Upload ...");
}

TEST_F(MainWindowTest, StatusTextsOptionsAndLeavingAField)
{
    MainWindow& window = Open();
    // A lone carriage return and a CR LF pair each become one line feed. Replacing the carriage
    // return by itself would leave an empty line between "zwei" and "drei".
    window.SetStatusText("eins\rzwei\r\ndrei");
    EXPECT_EQ(Status(), "eins\nzwei\ndrei");
    ui::Click(&window, "AccessTypOpt_1");
    EXPECT_TRUE(window.NetworkAccess());
    // Choosing an access option clears the status text set above.
    EXPECT_EQ(Status(), "");

    auto* server = Control<QLineEdit>("FtpTB_0");
    ui::TypeInto(&window, "FtpTB_0", "  ftp.example.org ");
    // Return finishes the editing of a line edit just as leaving it does, and the blanks at both
    // ends are then cut from the field.
    QTest::keyClick(server, Qt::Key_Return);
    EXPECT_EQ(server->text(), "ftp.example.org");
}

TEST_F(MainWindowTest, ManualUpdateAsksTheEchoServiceWithNetworkAccess)
{
    PublisherSettings settings = Complete();
    settings.networkAccess = true;
    settings.echoUrl = "http://127.0.0.1/echo";
    Store(settings);
    Open();
    ui::Click(window_.get(), "Command1_4");
    // With network access the address comes from the stored echo URL, not from the computer's own
    // address list. The idle echo never answers, so the cycle stops here.
    EXPECT_THAT(echo_.urls, ElementsAre("http://127.0.0.1/echo"));
}

TEST_F(MainWindowTest, IncompleteSettingsShowTheErrorBox)
{
    Open();
    ui::ScriptedMessages messages;
    // Queued before the click, because the box opens and wants its answer while the click is still
    // being handled.
    messages.Answer(ui::Button::Ok);
    ui::Click(window_.get(), "Command1_4");
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(messages.Boxes()[0].caption, "Farbeacon");
    EXPECT_EQ(messages.Boxes()[0].text, QString::fromUtf8(kIncompleteSettings.data()));
    EXPECT_EQ(Status(), QString::fromUtf8("Bitte Login-Angaben prüfen!"));
}

TEST_F(MainWindowTest, TheCloseBoxHidesAndEndWithYesSavesAndRemovesTheIcon)
{
    Store(Complete());
    MainWindow& window = Open();
    EXPECT_TRUE(window.Tray().Visible());
    // close() returns false because OnClose refuses the event; the window hides instead and the
    // host is not told to quit.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(Hidden(window));
    EXPECT_EQ(host_.quits, 0);
    EXPECT_TRUE(window.Tray().Visible());

    // Calls the controller directly, as there is no notification area offscreen whose icon could
    // be clicked.
    window.Controller().TrayIconClicked();
    EXPECT_FALSE(Hidden(window));

    // A change made after loading, so that finding "www" in the file at the end proves that ending
    // saved the fields.
    ui::TypeInto(&window, "FtpTB_1", "www");
    ui::ScriptedMessages messages;
    // The answers are used in this order: the first click on "&Ende" gets No and changes nothing,
    // the second gets Yes and ends.
    messages.Answer(ui::Button::No);
    messages.Answer(ui::Button::Yes);
    ui::Click(&window, "Command1_1");
    EXPECT_EQ(host_.quits, 0) << "No keeps it";
    ui::Click(&window, "Command1_1");
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Confirmation);
    EXPECT_EQ(messages.Boxes()[0].defaultButton, ui::Button::No);
    EXPECT_EQ(messages.Boxes()[0].text,
              QString::fromUtf8("Wenn Sie Farbeacon jetzt beenden, können Ihre Internetverbindungen\nnicht mehr "
                                "überwacht werden!\n\nSoll Farbeacon wirklich beendet werden?"));
    EXPECT_EQ(host_.quits, 1);
    EXPECT_FALSE(window.Tray().Visible());
    EXPECT_EQ(PublisherSettings::Load(SettingsFile(dir_)).remoteFolder, "www");
}

TEST_F(MainWindowTest, BrowsingForTheWrapperFile)
{
    Open();
    ui::ScriptedFileDialogs dialogs;
    ui::ScriptedMessages messages;
    dialogs.Answer(QString("/srv/www/ip(muster).htm"));
    messages.Answer(ui::Button::Yes);
    ui::Click(window_.get(), "Command1_5");
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const ui::FileDialogOptions& options = dialogs.Requests()[0].options;
    EXPECT_FALSE(dialogs.Requests()[0].save);
    EXPECT_EQ(options.caption, QString::fromUtf8("IP-Wrapper-Datei auswählen"));
    EXPECT_EQ(options.filters,
              QStringList({"Alle (*)", "HTML (*.htm*)", "SHTML (*.shtm*)", "PHP (*.php*)", "TXT (*.txt)"}));
    EXPECT_EQ(options.fileName, "");
    EXPECT_EQ(Control<QLineEdit>("FtpTB_4")->text(), "/srv/www/ip(muster).htm");
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text,
              QString::fromUtf8("Soll der Name der lokalen Wrapper-Datei (ip.htm)\nfür die hochzuladende Datei "
                                "übernommen werden?\n\n(Achten Sie bitte auf Gross-/Kleinschreibung)"));
    // The proposed name drops the part in parentheses: "ip(muster).htm" becomes "ip.htm". Yes
    // copies it into the field for the remote name.
    EXPECT_EQ(Control<QLineEdit>("FtpTB_5")->text(), "ip.htm");

    // Cancelled with a name preset: the dialog had it, and it stays.
    dialogs.Answer(std::nullopt);
    ui::Click(window_.get(), "Command1_5");
    EXPECT_EQ(dialogs.Requests()[1].options.fileName, "/srv/www/ip(muster).htm");
    EXPECT_EQ(Control<QLineEdit>("FtpTB_4")->text(), "/srv/www/ip(muster).htm");
}

TEST_F(MainWindowTest, TheAboutWindow)
{
    Open();
    ui::Click(window_.get(), "Command1_2");
    InfoFormFreeware& about = window_->About();
    ASSERT_TRUE(about.isVisible());
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("Info über Farbeacon"));
    const QString text = ui::ChildAs<QLabel>(&about, "Label1_0")->text();
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Farbeacon (V1.0) – Verbindet Ihren Heim-Web-Server mit dem Internet\n\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_TRUE(text.contains(QString::number(QDate::currentDate().year())));
    EXPECT_EQ(ui::ChildAs<QLabel>(&about, "Label1_0")->font().family(), "Arial");
    EXPECT_EQ(ui::ChildAs<QAbstractButton>(&about, "Btn_3")->text(), "&Fenster schliessen");
    EXPECT_TRUE(ui::ChildAs<QAbstractButton>(&about, "Btn_0")->text().contains("&E"));
    EXPECT_TRUE(ui::ChildAs<QAbstractButton>(&about, "Btn_1")->text().contains("&V"));

    const QRect screen = about.screen()->geometry();
    // Computes the expected place from the actual screen and window sizes, so the test does not
    // depend on the size of the offscreen screen.
    const ScreenPoint place = AboutWindowPosition(screen.width(), screen.height(), about.width(), about.height());
    EXPECT_EQ(about.pos(), QPoint(place.left, place.top));
    ui::SaveScreenshot(&about, "farbeacon_about");

    ui::Click(&about, "Btn_0");
    ui::Click(&about, "Btn_1");
    // The recorded order matches the clicks: the mail address from Btn_0, then the update page
    // from Btn_1. The fake shell notes them instead of opening anything.
    EXPECT_THAT(shell_.opened, ElementsAre(MakerMailAddress(), UpdatePageAddress()));
    ui::Click(&about, "Btn_3");
    EXPECT_FALSE(about.isVisible());
}

} // namespace
} // namespace farbeacon
