#include "ntg/engine/records/data_module.h"
#include "ntg/ui/identities_form.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/translation.h"
#include "platform/ui/action.h"
#include "platform/ui/form.h"
#include "platform/ui/ownership.h"
#include "platform/ui/testing/qt_test.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

ntg::DataModuleOptions RecordsIn(const fs::path& folder)
{
    ntg::DataModuleOptions options;
    options.folder = folder;
    return options;
}
using ntg::Language;

class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("ui_translation_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write("language.ini", "[Config]\nLanguage=English\n");
        ntg::SetLanguageFolders(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path dir_;
};

// A settings-like window with a control of every kind the walk knows.
class SampleForm : public ui::Form {
public:
    SampleForm()
    {
        setObjectName("SampleForm");
        setWindowTitle("Settings");
        auto* layout = new QVBoxLayout(this);
        auto* tabs = new QTabWidget(this);
        tabs->setObjectName("PageControl1");
        layout->addWidget(tabs);
        auto* page = new QWidget;
        page->setObjectName("TabPOP3");
        tabs->addTab(page, "POP3");
        auto* panel = new QWidget(page); // unnamed, as panels often are
        auto* box = new QGroupBox("Server", panel);
        box->setObjectName("GroupBox1");
        label = new QLabel("Host", box);
        label->setObjectName("Label1");
        auto* empty = new QLabel("", box);
        empty->setObjectName("Label2");

        receive = new ui::Action(this, "ReceiveMail", "Receive Mail");
        bound = new QPushButton(this);
        bound->setObjectName("ToolButton1");
        ui::Bind(bound, receive);

        auto* bar = new QMenuBar(this);
        menu = bar->addMenu("&File");
        menu->setObjectName("File1");
        separator = menu->addSeparator();
        separator->setObjectName("N1");
        exit = menu->addAction("E&xit");
        exit->setObjectName("Exit1");

        tree = new QTreeWidget(this);
        tree->setObjectName("ListView1");
        tree->setHeaderLabels({"From", ""});
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"first"}));
        icons = new QListWidget(this);
        icons->setObjectName("WorkAreaModeListView");
        icons->setViewMode(QListView::IconMode);
        icons->addItems({"Incoming mail", "DelBox"});
        ntg::SetStoredColumns(icons, {"Mode"});
        grid = new QTableView(this);
        grid->setObjectName("DBGrid1");
        auto* model = new QStandardItemModel(0, 2, grid);
        model->setHorizontalHeaderLabels({"Name", "Address"});
        grid->setModel(model);

        new ntg::FormTranslator(this);
        Loaded();
    }

    ntg::Translator& translator() { return findChild<ntg::FormTranslator*>("Translator")->translator(); }

    QLabel* label;
    ui::Action* receive;
    QPushButton* bound;
    QMenu* menu;
    QAction* separator;
    QAction* exit;
    QTreeWidget* tree;
    QListWidget* icons;
    QTableView* grid;
};

TEST_F(TranslationTest, KeysFollowOwnershipAndEveryKindOfControlGetsItsText)
{
    Write("German.lng", "[German]\n"
                        "SampleForm.Caption=Einstellungen\n"
                        "SampleForm.TabPOP3.Caption=POP3 DE\n"
                        "SampleForm.GroupBox1.Caption=Server DE\n"
                        "SampleForm.Label1.Caption=Rechner\n"
                        "SampleForm.PageControl1.TabPOP3.Caption=never\n"
                        "SampleForm.ReceiveMail.Caption=Post abholen\n"
                        "SampleForm.ToolButton1.Caption=never\n"
                        "SampleForm.File1.Caption=&Datei\n"
                        "SampleForm.Exit1.Caption=&Beenden\n"
                        "SampleForm.ListView1.Column[0]=Von\n"
                        "SampleForm.ListView1.Item[0]=erste\n"
                        "SampleForm.WorkAreaModeListView.Column[0]=Modus\n"
                        "SampleForm.WorkAreaModeListView.Item[1]=Loeschkorb\n"
                        "SampleForm.DBGrid1.Column[1]=Adresse\n");
    SampleForm form;
    form.translator().ChangeLanguage(Language::German);
    EXPECT_EQ(form.windowTitle(), "Einstellungen");
    EXPECT_EQ(form.findChild<QTabWidget*>()->tabText(0), "POP3 DE");
    EXPECT_EQ(form.findChild<QGroupBox*>()->title(), "Server DE");
    EXPECT_EQ(form.label->text(), "Rechner");
    EXPECT_EQ(form.receive->Caption(), "Post abholen");
    EXPECT_EQ(form.bound->text(), "Post abholen"); // copied from the action
    EXPECT_EQ(form.menu->title(), "&Datei");
    EXPECT_EQ(form.exit->text(), "&Beenden");
    EXPECT_EQ(form.tree->headerItem()->text(0), "Von");
    EXPECT_EQ(form.tree->topLevelItem(0)->text(0), "erste");
    EXPECT_EQ(ntg::StoredColumns(form.icons), QStringList{"Modus"});
    EXPECT_EQ(form.icons->item(1)->text(), "Loeschkorb");
    EXPECT_EQ(form.grid->model()->headerData(1, Qt::Horizontal).toString(), "Adresse");
}

TEST_F(TranslationTest, SeparatorsAndEmptyCaptionsAreNeverLookedUpButEmptyColumnsAre)
{
    SampleForm form;
    const std::vector<std::string> keys = ntg::KeyInventory({&form});
    const auto has = [&](const std::string& line) { return std::find(keys.begin(), keys.end(), line) != keys.end(); };
    EXPECT_TRUE(has("SampleForm.ListView1.Column[1]="));
    EXPECT_TRUE(has("SampleForm.Label1.Caption=Host"));
    for (const std::string& line : keys) {
        EXPECT_EQ(line.find("SampleForm.N1."), std::string::npos) << line;
        EXPECT_EQ(line.find("SampleForm.Label2."), std::string::npos) << line;
        EXPECT_EQ(line.find("SampleForm.ToolButton1."), std::string::npos) << line;
        EXPECT_EQ(line.find("Translator"), std::string::npos) << line;
    }
}

TEST_F(TranslationTest, ADialogOfTheDataModuleIsTranslatedUnderItsOwnerAndThenUnderItsName)
{
    ntg::DataModule dm(RecordsIn(dir_));
    ntg::PasswordDlg passwordDlg;
    ntg::IdentitiesForm chooser(dm, passwordDlg, ui::Ownership::Node("DM"));
    auto* label = chooser.findChild<QLabel*>("Label1");
    auto* exit = chooser.findChild<QPushButton*>("CancelButton");
    ntg::Translator& translator = chooser.findChild<ntg::FormTranslator*>()->translator();

    Write("German.lng", "[German]\nDM.IdentitiesForm.Label1.Caption=Identitaet\n"
                        "DM.IdentitiesForm.CancelButton.Caption=B&eenden\n");
    translator.ChangeLanguage(Language::German);
    EXPECT_EQ(label->text(), "Identitaet");
    // Walk 2 starts from what walk 1 left.
    Write("Russian.lng", "[Russian]\nDM.IdentitiesForm.Label1.Caption=Личность\n"
                         "IdentitiesForm.Label1.Caption=Пользователь\n");
    translator.ChangeLanguage(Language::Russian);
    EXPECT_EQ(label->text(), "Пользователь");
    EXPECT_EQ(exit->text(), "B&eenden"); // the Russian file lacks the key: the German text stays
}

TEST_F(TranslationTest, ANewFormComesUpInTheStoredLanguage)
{
    Write("language.ini", "[Config]\nLanguage=German\n");
    Write("German.lng", "[German]\nPasswordDlg.Caption=Kennwort\nPasswordDlg.Name.SubLabel.Caption=Name DE:\n");
    ntg::PasswordDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Kennwort");
    EXPECT_EQ(dialog.findChild<QLabel*>("SubLabel")->text(), "Name DE:");
}

TEST_F(TranslationTest, ALanguageFileThatIsNotUtf8IsReadInItsLanguagesCodePage)
{
    struct Case {
        Language language;
        const char* section;
        std::string bytes; // the label's text in the file
        QString shown;
    };
    const std::vector<Case> cases = {
        {Language::German, "German", "\xC4rger \xFC\x62\x65r Gr\xFC\xDF\x65", "Ärger über Grüße"},
        {Language::German, "German", "Ärger über Grüße", "Ärger über Grüße"},
        {Language::Russian, "Russian", "\xCF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC", "Пользователь"},
        {Language::Russian, "Russian", "Пользователь", "Пользователь"},
        {Language::Greek, "Greek", "\xD7\xF1\xDE\xF3\xF4\xE7\xF2", "Χρήστης"},
        {Language::Polish, "Polish", "U\xBFytkownik", "Użytkownik"},
        {Language::Japanese, "Japanese", "\x83\x86\x81\x5B\x83\x55", "ユーザ"},
    };
    ntg::DataModule dm(RecordsIn(dir_));
    ntg::PasswordDlg passwordDlg;
    ntg::IdentitiesForm chooser(dm, passwordDlg);
    auto* label = chooser.findChild<QLabel*>("Label1");
    ntg::Translator& translator = chooser.findChild<ntg::FormTranslator*>()->translator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        label->setText("Identity");
        Write(std::string(c.section) + ".lng",
              "[" + std::string(c.section) + "]\r\nIdentitiesForm.Label1.Caption=" + c.bytes + "\r\n");
        translator.ChangeLanguage(c.language);
        EXPECT_EQ(label->text(), c.shown);
    }
}

} // namespace
