/*
 * Turns text keys into texts of the current language and pushes them into the components of the
 * program's windows. Static tables link the Language values to display names, Windows language ids
 * and code pages, from which the first language is guessed and older files are decoded.
 * ChangeLanguage stores the chosen name, loads its file through UseLanguage and then walks the
 * component trees, where each text that is set passes through Look and Translate. The pair
 * language_ and texts_ may be read from several threads, so it is copied or replaced only under
 * mutex_, which is never held during a walk.
 */
#include "ntg/engine/settings/translator.h"

#include "platform/mime/mime.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <utility>

namespace ntg {

namespace fs = std::filesystem;

namespace {

// The position here must equal the Language value: LanguageName indexes by value and
// LanguageByName turns a position back into one. A name inserted here needs its enumerator at the
// same place, or the languages after it take a neighbour's name. Files and settings carry the
// name, not the number, so a changed spelling no longer matches what is already stored.
constexpr std::array<std::string_view, kLanguageCount> kLanguageNames = {
    "Abkhazian",
    "Afar",
    "Afrikaans",
    "Albanian",
    "Amharic",
    "Arabic",
    "Armenian",
    "Assamese",
    "Aymara",
    "Azerbaijani",
    "Bashkir",
    "Basque",
    "Bengali (Bangla)",
    "Bhutani",
    "Bihari",
    "Bislama",
    "Breton",
    "Bulgarian",
    "Burmese",
    "Byelorussian (Belarusian)",
    "Cambodian",
    "Catalan",
    "Cherokee",
    "Chewa",
    "Chinese (Simplified)",
    "Chinese (Traditional)",
    "Corsican",
    "Croatian",
    "Czech",
    "Danish",
    "Divehi",
    "Dutch",
    "Edo",
    "English",
    "Esperanto",
    "Estonian",
    "Faeroese",
    "Farsi",
    "Fiji",
    "Finnish",
    "Flemish",
    "French",
    "Frisian",
    "Fulfulde",
    "Galician",
    "Gaelic (Scottish)",
    "Gaelic (Manx)",
    "Georgian",
    "German",
    "Greek",
    "Greenlandic",
    "Guarani",
    "Gujarati",
    "Hausa",
    "Hawaiian",
    "Hebrew",
    "Hindi",
    "Hungarian",
    "Ibibio",
    "Icelandic",
    "Igbo",
    "Indonesian",
    "Interlingua",
    "Interlingue",
    "Inuktitut",
    "Inupiak",
    "Irish",
    "Italian",
    "Japanese",
    "Javanese",
    "Kannada",
    "Kanuri",
    "Kashmiri",
    "Kazakh",
    "Kinyarwanda (Ruanda)",
    "Kirghiz",
    "Kirundi (Rundi)",
    "Korean",
    "Kurdish",
    "Laothian",
    "Latin",
    "Latvian (Lettish)",
    "Lingala",
    "Lithuanian",
    "Macedonian",
    "Malagasy",
    "Malay",
    "Malayalam",
    "Maltese",
    "Maori",
    "Marathi",
    "Moldavian",
    "Mongolian",
    "Nauru",
    "Nepali",
    "Norwegian",
    "Occitan",
    "Oriya",
    "Oromo (Afan, Galla)",
    "Papiamentu",
    "Pashto (Pushto)",
    "Polish",
    "Portuguese",
    "Punjabi",
    "Quechua",
    "Rhaeto-Romance",
    "Romanian",
    "Russian",
    "Sami (Lappish)",
    "Samoan",
    "Sangro",
    "Sanskrit",
    "Serbian",
    "Serbo-Croatian",
    "Sesotho",
    "Setswana",
    "Shona",
    "Sindhi",
    "Sinhalese",
    "Siswati",
    "Slovak",
    "Slovenian",
    "Somali",
    "Spanish",
    "Sundanese",
    "Swahili (Kiswahili)",
    "Swedish",
    "Syriac",
    "Tagalog",
    "Tajik",
    "Tamazight",
    "Tamil",
    "Tatar",
    "Telugu",
    "Thai",
    "Tibetan",
    "Tigrinya",
    "Tonga",
    "Tsonga",
    "Turkish",
    "Turkmen",
    "Twi",
    "Uighur",
    "Ukrainian",
    "Urdu",
    "Uzbek",
    "Venda",
    "Vietnamese",
    "Volapük",
    "Welsh",
    "Wolof",
    "Xhosa",
    "Yi",
    "Yiddish",
    "Yoruba",
    "Zulu",
    "Other"
};

// Windows primary language ids and names, searched in this order by LanguageOfPrimaryId.
constexpr std::pair<int, std::string_view> kSystemLanguageTable[] = {
    {54, "AFRIKAANS"}, {15, "ICELANDIC"}, {28, "ALBANIAN"}, {33, "INDONESIAN"}, {1, "ARABIC"},
    {16, "ITALIAN"}, {45, "BASQUE"}, {17, "JAPANESE"}, {35, "BELARUSIAN"}, {18, "KOREAN"},
    {2, "BULGARIAN"}, {38, "LATVIAN"}, {3, "CATALAN"}, {39, "LITHUANIAN"}, {4, "CHINESE"},
    {26, "CROATIAN"}, {20, "NORWEGIAN"}, {5, "CZECH"}, {21, "POLISH"}, {6, "DANISH"},
    {22, "PORTUGUESE"}, {19, "DUTCH"}, {24, "ROMANIAN"}, {9, "ENGLISH"}, {25, "RUSSIAN"},
    {37, "ESTONIAN"}, {26, "SERBIAN"}, {56, "FAEROESE"}, {27, "SLOVAK"}, {41, "FARSI"},
    {36, "SLOVENIAN"}, {11, "FINNISH"}, {10, "SPANISH"}, {12, "FRENCH"}, {29, "SWEDISH"},
    {7, "GERMAN"}, {30, "THAI"}, {8, "GREEK"}, {31, "TURKISH"}, {13, "HEBREW"},
    {34, "UKRAINIAN"}, {14, "HUNGARIAN"}, {42, "VIETNAMESE"},
};

// ISO 639 language codes of locale names and the Windows primary language id
// of each; Serbian and Bosnian share Croatian's id there, as Norwegian's
// written forms share one. Codes outside the table above give English anyway.
constexpr std::pair<std::string_view, int> kLocaleLanguageIds[] = {
    {"af", 54}, {"ar", 1},  {"be", 35}, {"bg", 2},  {"bs", 26}, {"ca", 3},  {"cs", 5},  {"da", 6},
    {"de", 7},  {"el", 8},  {"en", 9},  {"es", 10}, {"et", 37}, {"eu", 45}, {"fa", 41}, {"fi", 11},
    {"fo", 56}, {"fr", 12}, {"he", 13}, {"hr", 26}, {"hu", 14}, {"id", 33}, {"is", 15}, {"it", 16},
    {"iw", 13}, {"ja", 17}, {"ko", 18}, {"lt", 39}, {"lv", 38}, {"nb", 20}, {"nl", 19}, {"nn", 20},
    {"no", 20}, {"pl", 21}, {"pt", 22}, {"ro", 24}, {"ru", 25}, {"sk", 27}, {"sl", 36}, {"sq", 28},
    {"sr", 26}, {"sv", 29}, {"th", 30}, {"tr", 31}, {"uk", 34}, {"vi", 42}, {"zh", 4},
};

// The stored choice is one entry, such as Language=German under [Config], with the display name as
// its value.
constexpr std::string_view kSection = "Config";
constexpr std::string_view kKey = "Language";

std::string Indexed(const std::string& path, std::string_view what, int index)
{
    // Path "frm.list", the word "Column" and index 2 give "frm.list.Column[2]"; the index is the
    // component's own, counted from 0.
    return path + "." + std::string(what) + "[" + std::to_string(index) + "]";
}

} // namespace

std::string_view LanguageName(Language language)
{
    // A Language may come from a cast of any integer, so the range is tested before the table is
    // indexed.
    const int value = static_cast<int>(language);
    return value >= 0 && value < kLanguageCount ? kLanguageNames[value] : "Other";
}

Language LanguageByName(std::string_view name)
{
    // The word "Other" is itself in the table, so it gives the same result as an unknown word; the
    // constructor relies on this to treat both as no language.
    const auto it = std::find(kLanguageNames.begin(), kLanguageNames.end(), name);
    return it == kLanguageNames.end() ? Language::Other : static_cast<Language>(it - kLanguageNames.begin());
}

int PrimaryLanguageId(std::string_view locale)
{
    // The cut is at the first separator: "pt_BR.UTF-8" becomes "pt" and gives 22. Without a
    // separator the whole text is the code. Codes are compared in full, so a three-letter one such
    // as "fil" matches nothing.
    const std::string code = text::LowerCase(locale.substr(0, locale.find_first_of("_.@-")));
    for (const auto& [iso, id] : kLocaleLanguageIds)
        if (iso == code)
            return id;
    // 0 is no id of the system language table, so LanguageOfPrimaryId turns it into English.
    return 0;
}

Language LanguageOfPrimaryId(int primaryId)
{
    for (const auto& [id, name] : kSystemLanguageTable) {
        // Ids can repeat in the table, so a pair whose name is no display name does not end the
        // search. Id 22 meets "PORTUGUESE" and gives Portuguese; id 4 meets "CHINESE", which
        // equals neither of the two Chinese display names, and the loop runs out.
        if (id != primaryId)
            continue;
        // The bound leaves out the last entry, "Other", which must never be the answer here.
        for (int value = 0; value < kLanguageCount - 1; ++value)
            if (text::SameText(kLanguageNames[value], name))
                return static_cast<Language>(value);
    }
    return Language::English;
}

int WindowsCodePage(Language language)
{
    using L = Language;
    // The grouping follows the script a language was written in on Windows, not its family:
    // Serbian is under 1251 but Serbo-Croatian under 1250. UseLanguage builds a charset name from
    // the number, for example "CP1251".
    switch (language) {
    case L::Bashkir: case L::Bulgarian: case L::Byelorussian: case L::Kazakh: case L::Kirghiz:
    case L::Macedonian: case L::Mongolian: case L::Russian: case L::Serbian: case L::Tajik:
    case L::Tatar: case L::Ukrainian:
        return 1251;
    case L::Albanian: case L::Croatian: case L::Czech: case L::Hungarian: case L::Moldavian:
    case L::Polish: case L::Romanian: case L::Serbo_Croatian: case L::Slovak: case L::Slovenian:
    case L::Turkmen:
        return 1250;
    case L::Greek:
        return 1253;
    case L::Azerbaijani: case L::Turkish: case L::Uzbek:
        return 1254;
    case L::Hebrew: case L::Yiddish:
        return 1255;
    case L::Arabic: case L::Farsi: case L::Kurdish: case L::Pashto: case L::Sindhi: case L::Uighur:
    case L::Urdu:
        return 1256;
    case L::Estonian: case L::Latvian: case L::Lithuanian:
        return 1257;
    case L::Vietnamese:
        return 1258;
    case L::Thai:
        return 874;
    case L::Japanese:
        return 932;
    case L::Chinese_Simplified:
        return 936;
    case L::Korean:
        return 949;
    case L::Chinese_Traditional:
        return 950;
    // Western languages end here, and so does each language without a case of its own, Other
    // included.
    default:
        return 1252;
    }
}

Language SystemLanguage()
{
    // An empty variable counts as unset. The first filled one decides even when its language is
    // unknown: with LC_ALL=C and LANG=de_DE the result is English, not German.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return LanguageOfPrimaryId(PrimaryLanguageId(value));
    return Language::English;
}

// The parameter has been moved from by the time settings_ is built, so the folder is taken from
// setup_. That works because setup_ is declared before settings_ in the class, and members are
// initialised in that order.
Translator::Translator(TranslatorSetup setup, UiComponent* owner)
    : setup_(std::move(setup)), owner_(owner), settings_(sys::FindFileNoCase(setup_.settingsFolder, "language.ini"))
{
    std::error_code ec;
    // Whether the file exists is asked before anything is written. On a first start with
    // LANG=de_DE.UTF-8 the id is 7, "German" is written, and the read below returns it.
    const bool existed = fs::exists(settings_.Path(), ec);
    Language stored = LanguageByName(StoredLanguageName("Other"));
    if (!existed || stored == Language::Other)
        settings_.WriteString(kSection, kKey, LanguageName(SystemLanguage()));
    // Read back what is stored now; should the file be unwritable, English stands in for no language.
    stored = LanguageByName(StoredLanguageName(LanguageName(stored == Language::Other ? Language::English : stored)));
    // Only the texts are loaded here. No component is touched, since the owner may still be under
    // construction; that is left to Loaded().
    UseLanguage(stored);
}

void Translator::Loaded()
{
    // A missing entry falls back to the language already in use. ChangeLanguage then writes the
    // name again and walks all components, which the constructor did not do.
    ChangeLanguage(LanguageByName(StoredLanguageName(LanguageName(CurrentLanguage()))));
}

std::string Translator::StoredLanguageName(std::string_view defaultName) const
{
    return settings_.ReadString(kSection, kKey, defaultName);
}

std::string Translator::Translate(std::string_view key, std::string_view defaultText) const
{
    // Both members are copied under one lock, so the section name always belongs to the file
    // searched. The shared pointer keeps that file alive if another thread changes the language
    // during the lookup.
    std::shared_ptr<const ini::IniFile> texts;
    Language language;
    {
        std::lock_guard lock(mutex_);
        texts = texts_;
        language = language_;
    }
    if (!texts)
        return std::string(defaultText);
    // The section is the display name, so a key must stand under, say, [German] in the German file
    // to be found.
    return texts->ReadString(LanguageName(language), key, defaultText);
}

Language Translator::CurrentLanguage() const
{
    std::lock_guard lock(mutex_);
    return language_;
}

std::vector<std::string> Translator::ListLanguages() const
{
    // The same fallback to the settings folder as in FileOf, so that what is listed can also be
    // opened.
    const auto folders = setup_.languageFolders.empty() ? std::vector<fs::path>{setup_.settingsFolder}
                                                         : setup_.languageFolders;
    // The set drops a language found in several folders and sorts by enum value, which gives the
    // result its language order.
    std::set<int> found;
    for (const auto& folder : folders) {
        std::error_code ec;
        // With the error code a missing or unreadable folder yields no entries instead of an
        // exception, and a failure half way keeps the names found so far.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& file = it->path();
            if (!text::SameText(file.extension().string(), ".lng"))
                continue;
            // "ENGLISH.lng" names English; "Chinese (Simplified).lng" turns into no name.
            std::string name = file.stem().string();
            // Brings the name to the spelling of the table: "GERMAN" becomes "german" and then
            // "German". Only ASCII letters change; other bytes stay as they are.
            for (char& c : name)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
                name[0] = static_cast<char>(name[0] - 'a' + 'A');
            // Files whose name is no language are dropped, and so is one called "Other.lng".
            if (const Language language = LanguageByName(name); language != Language::Other)
                found.insert(static_cast<int>(language));
        }
    }
    std::vector<std::string> names;
    for (const int value : found)
        names.emplace_back(LanguageName(static_cast<Language>(value)));
    return names;
}

fs::path Translator::LanguageFileName() const
{
    return FileOf(CurrentLanguage());
}

fs::path Translator::FileOf(Language language) const
{
    const std::string fileName = std::string(LanguageName(language)) + ".lng";
    const auto& folders = setup_.languageFolders;
    for (const auto& folder : folders) {
        // A candidate counts only when it is a regular file; otherwise the next folder gets its
        // turn, so earlier folders override later ones.
        const fs::path candidate = sys::FindFileNoCase(folder, fileName);
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    // This path need not exist. UseLanguage opens it all the same, and lookups then give their
    // default texts.
    return (folders.empty() ? setup_.settingsFolder : folders.front()) / fileName;
}

void Translator::UseLanguage(Language language)
{
    const std::string charset = "CP" + std::to_string(WindowsCodePage(language));
    // Converts bytes from the language's own code page; where that conversion gives no result,
    // they are read as code page 1251. The charset is captured by value, so the function stays
    // valid after this method returns.
    auto legacy = [charset](std::string_view bytes) {
        return mime::ToUtf8(bytes, charset).value_or(text::FromCp1251(bytes));
    };
    // The file is read before the lock is taken, so other threads go on translating with the old
    // texts meanwhile. Language and texts are then replaced together.
    auto texts = std::make_shared<const ini::IniFile>(FileOf(language), std::nullopt, legacy);
    std::lock_guard lock(mutex_);
    language_ = language;
    texts_ = std::move(texts);
}

void Translator::ChangeLanguage(Language language)
{
    // The order matters: the walks look texts up through the current file, so UseLanguage must
    // come first, and OnLanguageChanged fires when the components already show the new language.
    settings_.WriteString(kSection, kKey, LanguageName(language));
    UseLanguage(language);
    WalkComponents(setup_.application, "");
    WalkComponents(owner_, "");
    if (OnLanguageChanged)
        OnLanguageChanged(language);
}

void Translator::WalkComponents(UiComponent* start, const std::string& path)
{
    UiComponent* component = start ? start : setup_.application;
    if (!component)
        return;
    const std::string name = component->Name();
    // An unnamed component hands its parent's path on unchanged. Under an unnamed root, a form
    // "frmA" with a list "lv" gives "frmA" and then "frmA.lv", with no leading dot.
    const std::string own = name.empty() ? path : path.empty() ? name : path + "." + name;
    TranslateComponent(component, own);
    for (UiComponent* owned : component->OwnedComponents())
        if (owned)
            WalkComponents(owned, own);
}

void Translator::TranslateComponent(UiComponent* component, const std::string& path)
{
    if (!component)
        return;
    // Another translator in the tree only takes over the language and fires its own event; its
    // components are not walked from here. Meeting itself, the translator does nothing, which
    // keeps the walk from calling back into its own change.
    if (Translator* other = component->AsTranslator()) {
        if (other != this) {
            const Language language = CurrentLanguage();
            other->UseLanguage(language);
            if (other->OnLanguageChanged)
                other->OnLanguageChanged(language);
        }
        return;
    }
    // Menu separators ("-") and empty captions stay as they are.
    if (const auto caption = component->Caption();
        caption && !component->Name().empty() && !caption->empty() && *caption != "-")
        component->SetCaption(Look(path + ".Caption", *caption));

    using List = UiComponent::TextList;
    // The caption above needs a name, because an unnamed component carries its parent's path and
    // would take the parent's ".Caption" entry.
    switch (component->ComponentKind()) {
    case UiComponent::Kind::ListView:
        TranslateTexts(*component, List::Columns, [&](int i) { return Indexed(path, "Column", i); });
        TranslateTexts(*component, List::Items, [&](int i) { return Indexed(path, "Item", i); });
        break;
    case UiComponent::Kind::ActionMenuBar:
        // Bar and item share one pair of brackets, so Indexed does not fit: item 3 of bar 1 has
        // the key path + ".Text[1,3]".
        TranslateTexts(*component, List::Bar0, [&](int j) { return path + ".Text[0," + std::to_string(j) + "]"; });
        TranslateTexts(*component, List::Bar1, [&](int j) { return path + ".Text[1," + std::to_string(j) + "]"; });
        break;
    case UiComponent::Kind::DataGrid:
        TranslateTexts(*component, List::Columns, [&](int i) { return Indexed(path, "Column", i); });
        break;
    case UiComponent::Kind::Plain:
        break;
    }
}

void Translator::TranslateTexts(UiComponent& component, UiComponent::TextList list,
                                const std::function<std::string(int)>& keyOf)
{
    // The count is taken once, as SetText replaces texts in place and is not expected to add or
    // remove any.
    const int count = component.TextCount(list);
    for (int i = 0; i < count; ++i)
        component.SetText(list, i, Look(keyOf(i), component.Text(list, i)));
}

std::string Translator::Look(const std::string& key, const std::string& current)
{
    // Translate has released the lock by the time OnLookup runs, so the callback may itself call
    // the translator.
    std::string text = Translate(key, current);
    if (OnLookup)
        OnLookup(key, text);
    return text;
}

} // namespace ntg
