#include "ntg/engine/settings/translator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;
using ntg::Language;
using ntg::Translator;
using ntg::UiComponent;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The user's locale for one test: LANG only.
struct Locale {
    explicit Locale(const char* lang) : all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", lang) {}
    ScopedEnv all, messages, lang;
};

class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("translator-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& content) { std::ofstream(dir_ / name) << content; }
    std::string Read(const std::string& name)
    {
        std::ifstream in(dir_ / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ntg::TranslatorSetup Setup(UiComponent* application = nullptr) { return {dir_, {dir_}, application}; }

    fs::path dir_;
};

TEST(Languages, NamesAndValues)
{
    EXPECT_EQ(static_cast<int>(Language::English), 33);
    EXPECT_EQ(static_cast<int>(Language::German), 48);
    EXPECT_EQ(static_cast<int>(Language::Other), 156);
    EXPECT_EQ(ntg::LanguageName(Language::Chinese_Simplified), "Chinese (Simplified)");
    EXPECT_EQ(ntg::LanguageName(Language::Volapuk), "Volapük");
    EXPECT_EQ(ntg::LanguageName(Language::Zulu), "Zulu");
    EXPECT_EQ(ntg::LanguageName(Language::Other), "Other");
    EXPECT_EQ(ntg::LanguageName(static_cast<Language>(157)), "Other");
    EXPECT_EQ(ntg::LanguageName(static_cast<Language>(-1)), "Other");

    std::set<std::string_view> names;
    for (int i = 0; i < ntg::kLanguageCount; ++i) {
        const auto language = static_cast<Language>(i);
        names.insert(ntg::LanguageName(language));
        EXPECT_EQ(ntg::LanguageByName(ntg::LanguageName(language)), language) << i;
    }
    EXPECT_EQ(names.size(), 157u);
    // Case counts.
    EXPECT_EQ(ntg::LanguageByName("english"), Language::Other);
    EXPECT_EQ(ntg::LanguageByName(""), Language::Other);
}

TEST(Languages, SystemLanguageFromTheLocale)
{
    const struct {
        const char* locale;
        Language language;
    } cases[] = {
        {"de_DE.UTF-8", Language::German},
        {"de_AT", Language::German},
        {"ru_RU.UTF-8", Language::Russian},
        {"pt_BR.UTF-8", Language::Portuguese},
        {"nb_NO.UTF-8", Language::Norwegian},
        {"fr", Language::French},
        {"en_GB.UTF-8", Language::English},
        // Serbian shares Croatian's id, and Croatian's pair comes first.
        {"sr_RS.UTF-8", Language::Croatian},
        {"sr_RS@latin", Language::Croatian},
        {"hr_HR.UTF-8", Language::Croatian},
        // Table names that are no display name give English.
        {"be_BY.UTF-8", Language::English},
        {"zh_CN.UTF-8", Language::English},
        {"lv_LV.UTF-8", Language::English},
        {"C", Language::English},
        {"POSIX", Language::English},
        {"C.UTF-8", Language::English},
        {"xx_YY", Language::English},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ntg::LanguageOfPrimaryId(ntg::PrimaryLanguageId(c.locale)), c.language) << c.locale;
    EXPECT_EQ(ntg::PrimaryLanguageId("sr_RS"), 26);

    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", "ru_RU.UTF-8");
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(ntg::SystemLanguage(), Language::Russian);
    ScopedEnv overriding("LC_ALL", "fr_FR.UTF-8");
    EXPECT_EQ(ntg::SystemLanguage(), Language::French);
}

TEST_F(TranslatorTest, FirstStartWritesTheSystemLanguageAndUsesItsFile)
{
    Locale locale("de_DE.UTF-8");
    Write("German.lng", "[German]\nNoConnection=Bitte Verbindung herstellen\n");
    Translator translator(Setup());
    EXPECT_EQ(translator.CurrentLanguage(), Language::German);
    EXPECT_EQ(Read("language.ini"), "[Config]\nLanguage=German\n");
    EXPECT_EQ(translator.LanguageFileName(), dir_ / "German.lng");
    EXPECT_EQ(translator.Translate("noconnection", "Build the connection please"), "Bitte Verbindung herstellen");
    EXPECT_EQ(translator.Translate("Missing", "Default"), "Default");
    EXPECT_EQ(translator.Translate("Missing", ""), "");
}

TEST_F(TranslatorTest, AStoredNameThatIsNoLanguageIsReplacedBySystemLanguage)
{
    Locale locale("sr_RS.UTF-8");
    Write("language.ini", "[Config]\nLanguage=english\n");
    Translator translator(Setup());
    EXPECT_EQ(translator.CurrentLanguage(), Language::Croatian);
    EXPECT_EQ(Read("language.ini"), "[Config]\nLanguage=Croatian\n");
}

TEST_F(TranslatorTest, AStoredLanguageIsKeptWhateverTheLocale)
{
    Locale locale("de_DE.UTF-8");
    Write("language.ini", "[Config]\nLanguage=Russian\n");
    Translator translator(Setup());
    EXPECT_EQ(translator.CurrentLanguage(), Language::Russian);
    // Without a language file every text is its default.
    EXPECT_EQ(translator.Translate("License", "License"), "License");
}

TEST_F(TranslatorTest, ListsLanguagesByFileNameAfterTheCaseChange)
{
    Locale locale("C");
    for (const char* file : {"ENGLISH.lng", "russian.LNG", "Chinese (Simplified).lng", "Klingon.lng", "German.txt",
                             "Volapük.lng"})
        Write(file, "");
    fs::create_directories(dir_ / "share");
    std::ofstream(dir_ / "share" / "English.lng") << "";
    std::ofstream(dir_ / "share" / "French.lng") << "";
    Translator translator({dir_, {dir_, dir_ / "share"}, nullptr});
    EXPECT_EQ(translator.ListLanguages(), (std::vector<std::string>{"English", "French", "Russian", "Volapük"}));
}

TEST_F(TranslatorTest, FindsTheLanguageFileWithoutRegardToCaseAndFolderOrder)
{
    Locale locale("C");
    fs::create_directories(dir_ / "share");
    std::ofstream(dir_ / "share" / "ENGLISH.LNG") << "[English]\nLicense=From the share folder\n";
    Translator translator({dir_, {dir_, dir_ / "share"}, nullptr});
    EXPECT_EQ(translator.Translate("License", "x"), "From the share folder");
    // The data folder comes first once it has a file of its own.
    Write("English.lng", "[English]\nLicense=From the data folder\n");
    translator.ChangeLanguage(Language::English);
    EXPECT_EQ(translator.Translate("License", "x"), "From the data folder");
}

// A component of a test window.
struct Node : UiComponent {
    Node(std::string name, std::optional<std::string> caption = std::nullopt, Kind kind = Kind::Plain)
        : name(std::move(name)), caption(std::move(caption)), kind(kind)
    {
    }
    Node& Own(Node& child)
    {
        owned.push_back(&child);
        return *this;
    }
    std::string Name() const override { return name; }
    std::vector<UiComponent*> OwnedComponents() const override { return {owned.begin(), owned.end()}; }
    Kind ComponentKind() const override { return kind; }
    std::optional<std::string> Caption() const override { return caption; }
    void SetCaption(const std::string& text) override { caption = text; }
    int TextCount(TextList list) const override
    {
        const auto it = texts.find(list);
        return it == texts.end() ? 0 : static_cast<int>(it->second.size());
    }
    std::string Text(TextList list, int i) const override { return texts.at(list).at(i); }
    void SetText(TextList list, int i, const std::string& text) override { texts.at(list).at(i) = text; }
    Translator* AsTranslator() override { return translator; }

    std::string name;
    std::optional<std::string> caption;
    Kind kind;
    std::map<TextList, std::vector<std::string>> texts;
    std::vector<Node*> owned;
    Translator* translator = nullptr;
};

TEST_F(TranslatorTest, ChangeLanguageTranslatesEveryComponentOfTheApplication)
{
    using Kind = UiComponent::Kind;
    using List = UiComponent::TextList;
    Locale locale("C");
    Write("German.lng", "[German]\n"
                        "GorselWindow.Caption=Nettlegard DE\n"
                        "GorselWindow.ToolButton1.Caption=Post abholen\n"
                        "GorselWindow.N1.Caption=never\n"
                        "GorselWindow.Label1.Caption=never\n"
                        "GorselWindow.OkButton.Caption=Gut\n"
                        "GorselWindow.WorkAreaModeListView.Column[0]=Modus\n"
                        "GorselWindow.WorkAreaModeListView.Column[1]=Zweite\n"
                        "GorselWindow.WorkAreaModeListView.Item[2]=Filter DE\n"
                        "GorselWindow.ActionMainMenuBar1.Text[1,0]=Hilfe\n"
                        "GorselWindow.Grid.Column[1]=Name DE\n"
                        "DM.IdentitiesForm.Caption=Identitaeten\n"
                        "IdentitiesForm.Caption=Identitaeten (2)\n");

    Node application("");
    Node window("GorselWindow", "Nettlegard");
    Node button("ToolButton1", "Receive Mail");
    Node separator("N1", "-");
    Node label("Label1", "");
    Node panel(""); // no name: adds nothing to the path
    Node ok("OkButton", "OK");
    Node modes("WorkAreaModeListView", std::nullopt, Kind::ListView);
    modes.texts[List::Columns] = {"Mode", ""};
    modes.texts[List::Items] = {"Incoming mail", "DelBox", "Filters"};
    Node menu("ActionMainMenuBar1", std::nullopt, Kind::ActionMenuBar);
    menu.texts[List::Bar0] = {"File"};
    menu.texts[List::Bar1] = {"Help"};
    Node grid("Grid", std::nullopt, Kind::DataGrid);
    grid.texts[List::Columns] = {"Id", "Name"};
    Node dm("DM");
    Node dialog("IdentitiesForm", "Identities");
    Node otherTranslatorNode("Translator");
    window.Own(button).Own(separator).Own(label).Own(panel).Own(modes).Own(menu).Own(grid);
    panel.Own(ok);
    dm.Own(dialog).Own(otherTranslatorNode);
    application.Own(window).Own(dm);

    Translator other({dir_, {dir_}, &application}, &dm);
    otherTranslatorNode.translator = &other;
    std::vector<Language> otherEvents;
    other.OnLanguageChanged = [&](Language l) { otherEvents.push_back(l); };

    Translator translator({dir_, {dir_}, &application}, &dialog);
    std::vector<Language> events;
    translator.OnLanguageChanged = [&](Language l) { events.push_back(l); };
    translator.ChangeLanguage(Language::German);

    EXPECT_EQ(window.caption, "Nettlegard DE");
    EXPECT_EQ(button.caption, "Post abholen");
    EXPECT_EQ(separator.caption, "-");
    EXPECT_EQ(label.caption, "");
    EXPECT_EQ(ok.caption, "Gut");
    // An empty column caption is looked up all the same, with an empty default.
    EXPECT_EQ(modes.texts[List::Columns], (std::vector<std::string>{"Modus", "Zweite"}));
    EXPECT_EQ(modes.texts[List::Items], (std::vector<std::string>{"Incoming mail", "DelBox", "Filter DE"}));
    EXPECT_EQ(menu.texts[List::Bar0], (std::vector<std::string>{"File"}));
    EXPECT_EQ(menu.texts[List::Bar1], (std::vector<std::string>{"Hilfe"}));
    EXPECT_EQ(grid.texts[List::Columns], (std::vector<std::string>{"Id", "Name DE"}));
    // Walk 1 reaches the dialog under its owner's path, walk 2 under its own name.
    EXPECT_EQ(dialog.caption, "Identitaeten (2)");

    EXPECT_EQ(events, std::vector<Language>{Language::German});
    EXPECT_EQ(otherEvents, std::vector<Language>{Language::German});
    EXPECT_EQ(other.CurrentLanguage(), Language::German);
    EXPECT_EQ(other.Translate("GorselWindow.Caption", ""), "Nettlegard DE");
    EXPECT_EQ(Read("language.ini"), "[Config]\nLanguage=German\n");
}

TEST_F(TranslatorTest, LoadedSwitchesTheApplicationToTheStoredLanguage)
{
    Locale locale("C");
    Write("language.ini", "[Config]\nLanguage=German\n");
    Write("German.lng", "[German]\nMain.Caption=Hauptfenster\n");
    Node application("");
    Node window("Main", "Main window");
    application.Own(window);
    Translator translator({dir_, {dir_}, &application}, &window);
    EXPECT_EQ(window.caption, "Main window"); // nothing happens before the owner is complete
    translator.Loaded();
    EXPECT_EQ(window.caption, "Hauptfenster");
}

} // namespace
