// The user-interface language of the mail programs (both client editions and
// the collector): "language.ini" names the current language, a language file
// "<Language>.lng" holds its texts, and Translate(key, default) answers every
// text of the programs. The translator knows no window: windows are reached
// through UiComponent, which the window layer implements over its widgets.
#pragma once

#include "platform/ini/ini.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

// The languages in their stored order; the value is the position. The display
// name of each (LanguageName) is also its file's base name, the section name
// inside the file and the value stored in "language.ini".
enum class Language : int {
    Abkhazian,
    Afar,
    Afrikaans,
    Albanian,
    Amharic,
    Arabic,
    Armenian,
    Assamese,
    Aymara,
    Azerbaijani,
    Bashkir,
    Basque,
    Bengali,
    Bhutani,
    Bihari,
    Bislama,
    Breton,
    Bulgarian,
    Burmese,
    Byelorussian,
    Cambodian,
    Catalan,
    Cherokee,
    Chewa,
    Chinese_Simplified,
    Chinese_Traditional,
    Corsican,
    Croatian,
    Czech,
    Danish,
    Divehi,
    Dutch,
    Edo,
    English,
    Esperanto,
    Estonian,
    Faeroese,
    Farsi,
    Fiji,
    Finnish,
    Flemish,
    French,
    Frisian,
    Fulfulde,
    Galician,
    Gaelic_Scottish,
    Gaelic_Manx,
    Georgian,
    German,
    Greek,
    Greenlandic,
    Guarani,
    Gujarati,
    Hausa,
    Hawaiian,
    Hebrew,
    Hindi,
    Hungarian,
    Ibibio,
    Icelandic,
    Igbo,
    Indonesian,
    Interlingua,
    Interlingue,
    Inuktitut,
    Inupiak,
    Irish,
    Italian,
    Japanese,
    Javanese,
    Kannada,
    Kanuri,
    Kashmiri,
    Kazakh,
    Kinyarwanda,
    Kirghiz,
    Kirundi,
    Korean,
    Kurdish,
    Laothian,
    Latin,
    Latvian,
    Lingala,
    Lithuanian,
    Macedonian,
    Malagasy,
    Malay,
    Malayalam,
    Maltese,
    Maori,
    Marathi,
    Moldavian,
    Mongolian,
    Nauru,
    Nepali,
    Norwegian,
    Occitan,
    Oriya,
    Oromo,
    Papiamentu,
    Pashto,
    Polish,
    Portuguese,
    Punjabi,
    Quechua,
    Rhaeto_Romance,
    Romanian,
    Russian,
    Sami,
    Samoan,
    Sangro,
    Sanskrit,
    Serbian,
    Serbo_Croatian,
    Sesotho,
    Setswana,
    Shona,
    Sindhi,
    Sinhalese,
    Siswati,
    Slovak,
    Slovenian,
    Somali,
    Spanish,
    Sundanese,
    Swahili,
    Swedish,
    Syriac,
    Tagalog,
    Tajik,
    Tamazight,
    Tamil,
    Tatar,
    Telugu,
    Thai,
    Tibetan,
    Tigrinya,
    Tonga,
    Tsonga,
    Turkish,
    Turkmen,
    Twi,
    Uighur,
    Ukrainian,
    Urdu,
    Uzbek,
    Venda,
    Vietnamese,
    Volapuk,
    Welsh,
    Wolof,
    Xhosa,
    Yi,
    Yiddish,
    Yoruba,
    Zulu,
    Other
};
inline constexpr int kLanguageCount = 157;

// The display name; any value outside Abkhazian..Zulu gives "Other".
std::string_view LanguageName(Language language);
// The language whose display name equals `name` exactly (case counts); Other when none.
Language LanguageByName(std::string_view name);

// The Windows primary language id of a locale name's language ("de_DE.UTF-8" -> 7,
// "sr_RS@latin" -> 26); 0 when unknown, "C" and "POSIX" included.
int PrimaryLanguageId(std::string_view locale);
// The language a primary language id stands for: the first pair of the system
// language table with that id whose name is a display name (without regard to
// case); English when none is. So Serbian (26) gives Croatian, whose pair comes
// first, and Belarusian, Chinese or Latvian give English.
Language LanguageOfPrimaryId(int primaryId);
// The user's language: the first set of LC_ALL, LC_MESSAGES and LANG.
Language SystemLanguage();

// The Windows ("ANSI") code page of a language: 1251 for the Cyrillic ones,
// 1250 Central European, 1253 Greek, 1254 Turkish, 1257 Baltic, 1255 Hebrew,
// 1256 Arabic script, 874 Thai, 1258 Vietnamese, 932/936/949/950 for Japanese,
// Chinese and Korean, 1252 otherwise. Language files kept from the Windows
// program are in the code page of their own language, so a file that is not
// UTF-8 is read in this one.
int WindowsCodePage(Language language);

class Translator;

// One component of a window as the translation walk sees it. The window layer
// wraps its widgets in these; the tests use a tree of plain objects.
class UiComponent {
public:
    enum class Kind {
        Plain,
        ListView,      // columns and items
        ActionMenuBar, // the items of bars 0 and 1 of its action manager
        DataGrid,      // column titles
    };
    enum class TextList { Columns, Items, Bar0, Bar1 };

    virtual ~UiComponent() = default;

    // Empty for a component without a name: it adds nothing to the key path.
    virtual std::string Name() const = 0;
    // The components it owns, in the order of its component list.
    virtual std::vector<UiComponent*> OwnedComponents() const = 0;
    virtual Kind ComponentKind() const { return Kind::Plain; }
    // The caption, for components that have one.
    virtual std::optional<std::string> Caption() const { return std::nullopt; }
    virtual void SetCaption(const std::string& /*caption*/) {}
    virtual int TextCount(TextList /*list*/) const { return 0; }
    virtual std::string Text(TextList /*list*/, int /*index*/) const { return {}; }
    virtual void SetText(TextList /*list*/, int /*index*/, const std::string& /*text*/) {}
    // The translator, when this component is one sitting on a window.
    virtual Translator* AsTranslator() { return nullptr; }
};

// Where a translator finds its files and the application's windows.
struct TranslatorSetup {
    std::filesystem::path settingsFolder;                // holds "language.ini" (the data folder)
    std::vector<std::filesystem::path> languageFolders;  // searched in order for "<Language>.lng";
                                                         // empty: the settings folder
    UiComponent* application = nullptr;                  // owns every window and data module
};

class Translator {
public:
    using LanguageChanged = std::function<void(Language)>;

    // Takes the language from "language.ini"; when the file is missing or names
    // no language, writes the user's language (SystemLanguage) there first.
    explicit Translator(TranslatorSetup setup, UiComponent* owner = nullptr);
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Once the owner is complete: switches the whole application to the
    // language stored in "language.ini".
    void Loaded();

    // The key's text in the current language file, or `defaultText` when the
    // key or the file is missing. Safe to call from any thread.
    std::string Translate(std::string_view key, std::string_view defaultText) const;

    Language CurrentLanguage() const;
    // The display names of the languages that have a file, in language order.
    std::vector<std::string> ListLanguages() const;
    // The current language's file: the first language folder that holds it (its
    // name compared without regard to case), else its place in the first folder.
    std::filesystem::path LanguageFileName() const;

    // Stores `language` in "language.ini", opens its file, translates every
    // component of the application and of this translator's owner, and fires
    // OnLanguageChanged.
    void ChangeLanguage(Language language);

    // When set, called by the walks for every key they look up, with the text
    // the component got (the translation, or the current text as default).
    std::function<void(const std::string& key, const std::string& text)> OnLookup;

    // The steps of ChangeLanguage: the walk over `start` (the application when
    // null) and its owned components, and the translation of one component.
    void WalkComponents(UiComponent* start, const std::string& path);
    void TranslateComponent(UiComponent* component, const std::string& path);

    LanguageChanged OnLanguageChanged;

private:
    std::string StoredLanguageName(std::string_view defaultName) const;
    std::filesystem::path FileOf(Language language) const;
    // Takes `language` and opens its file, without storing or walking.
    void UseLanguage(Language language);
    // The translation of a component's text for the walks (OnLookup sees it).
    std::string Look(const std::string& key, const std::string& current);
    // Each text i of `list` becomes the translation of keyOf(i), its current text the default.
    void TranslateTexts(UiComponent& component, UiComponent::TextList list,
                        const std::function<std::string(int)>& keyOf);

    const TranslatorSetup setup_;
    UiComponent* const owner_;
    ini::IniFile settings_; // "language.ini"
    mutable std::mutex mutex_;
    Language language_ = Language::English;
    std::shared_ptr<const ini::IniFile> texts_; // the current language file
};

} // namespace ntg
