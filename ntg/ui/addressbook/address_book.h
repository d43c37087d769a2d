// ntg/ui/addressbook: the address book's data, display rules and CSV exchange, without windows.
// Uses platform/dataset, platform/text, platform/sys and the engine's seams and filter.
//
// The contacts live in "addressbook.dat" in the data folder, a record file written after every
// post and delete. The windows (list, property dialog, import and mapping dialogs) show and edit
// them through the functions here; nothing here needs a window library.
//
// Exchange files are comma-separated text with the 27 German column names of ColumnNames. They
// are written as UTF-8 with CR LF and RFC 4180 quoting, and read as UTF-8, or, when not valid
// UTF-8, as Windows-1252 or Windows-1251, whichever makes more of the header's names known.
#pragma once

#include "ntg/engine/seams/seams.h"
#include "platform/dataset/table.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

// --- Display rules ----------------------------------------------------------------------------

// Style 1: First Middle Last; 2: Last First Middle; 3: Last, First Middle; 4: Nickname; any
// other style: empty. Empty parts keep their blanks.
std::string ComposeDisplayName(int style, std::string_view first, std::string_view nickname, std::string_view last,
                               std::string_view middle);
// The display name of a contact: style Display + 1 (a null Display counts as style 1).
std::string DisplayName(const dataset::Record& contact);

// An address list is a text of addresses, each followed by ";"; a last entry without ";" counts
// too. The entries are taken as they stand (blanks and empty entries included).
std::string NthEmail(std::string_view text, int n);  // 0-based; empty when there is none
std::vector<std::string> SplitEmails(std::string_view text);
std::string JoinEmails(const std::vector<std::string>& items);
// The index of the first entry carrying the default mark; 0 when none does.
int DefaultEmailIndex(const std::vector<bool>& marked);

// The four entries of the property dialog's display list (styles 1 to 4).
std::array<std::string, 4> DisplayChoices(std::string_view first, std::string_view middle, std::string_view last,
                                          std::string_view nickname);

// --- The CSV columns --------------------------------------------------------------------------

inline constexpr std::size_t kCsvColumnCount = 27;
// The exchange columns in order, byte for byte as earlier exports wrote them.
extern const std::array<std::string_view, kCsvColumnCount> ColumnNames;
// The field each column stands for; empty for column 4 (the display name) and 6 (the default address).
extern const std::array<std::string_view, kCsvColumnCount> ColumnFields;
// The 1-based position of `name` in ColumnNames (exact comparison, case counts); -1 when absent.
int ColumnIndex(std::string_view name);

// --- The table ----------------------------------------------------------------------------------

// What a grid shows: the field, its title and its width in characters.
struct GridColumn {
    std::string_view field;
    std::string_view title;
    int width;
};
extern const std::array<GridColumn, 4> AddressGridColumns;

struct AddressBookOptions {
    // The folder of "addressbook.dat" (the program's data folder).
    std::filesystem::path folder = ".";
    // The user-interface texts: Translate(key, default). Without it, the default.
    std::function<std::string(std::string_view key, std::string_view fallback)> translate{};
};

// What the property dialog hands back on OK.
struct ContactAddresses {
    int display = 0;                 // the display list's index
    std::vector<std::string> emails; // the address list's captions
    std::vector<bool> defaultMarks;  // which of them carries the default mark
};

// A new contact as the property dialog starts it: the record, and the address to put into the
// dialog's address edit (not yet into the list).
struct NewContactDraft {
    dataset::Record record;
    std::string email;
};

// The address book's data module: the table, its file and the contact commands that need no window.
class AddressBook {
public:
    // Creates the table and loads "addressbook.dat" by column name: a file of an older layout
    // loads (fields it lacks stay null) and the next save writes the current layout. A file that
    // cannot be read is renamed to a backup name, and the book starts empty (see LoadMessage).
    explicit AddressBook(AddressBookOptions options = {});
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    // id, Nickname, Display, Email, DefaultEmail, First, Middle, Last, Title, HomeStreet (memo),
    // HomeCity, HomeState, HomeZip, HomeCountry, HomeWepPage, Company, BusinessStreet (memo),
    // BusinessCity, BusinessState, BusinessZip, BusinessCountry, BusinessJob, BusinessDepartament,
    // BusinessOffice, BusinessPhone, BusinessFax, BusinessWebPage, HomePhone, HomeFax, HomeMobile;
    // calculated: Name (the display name) and DisplayEmail (the default address).
    dataset::Table cdsAdressBook;

    // Set by the in-box page's "Add to AddressBook" before Add; emptied by NewContact.
    std::string PendingEmail;
    std::string PendingName;

    // For the user after start: why the file could not be read and where it was kept; empty
    // when the file loaded or did not exist.
    const std::string& LoadMessage() const { return load_message_; }

    // Add, step 2: a new record (First from PendingName, trimmed, when not blank) and the
    // trimmed PendingEmail; both pending texts are emptied.
    NewContactDraft NewContact();
    // OK of the property dialog: when the address list is not empty, Display, Email and
    // DefaultEmail come from it; then the contact is appended (a new record) or updated. The
    // file is written; PostResult::save_error tells when that failed.
    dataset::PostResult StoreContact(dataset::Record contact, const ContactAddresses& addresses);
    // Delete: asks whether to delete the current contact and, on Yes, deletes it and writes the
    // file. False when nothing was deleted; `error` tells why when the file could not be written.
    bool DeleteCurrent(Prompter& prompter, std::string* error = nullptr);

    std::string Translate(std::string_view key, std::string_view fallback) const;

private:
    void Load();

    AddressBookOptions options_;
    std::string load_message_;
};

// The property dialog's address check (its InvalidEmail handler): true when the text holds an
// e-mail address, else the answer to the question whether to add it all the same.
bool InvalidEmail(std::string_view text, Prompter& prompter,
                  const std::function<std::string(std::string_view, std::string_view)>& translate = {});

// --- Web pages ----------------------------------------------------------------------------------

// What a "Go" button does with a web page text: nothing (blank), open `url`, or refuse it with
// the warning kInvalidWebPageKey. Only http and https pages open; a bare host gets "http://".
// Contact texts come from imported files, so anything else (files, programs, other schemes)
// is refused.
struct WebPageTarget {
    enum class Kind { Blank, Open, Refused };
    Kind kind = Kind::Blank;
    std::string url;
};
WebPageTarget CheckWebPage(std::string_view text);
inline constexpr std::string_view kInvalidWebPageKey = "InvalidWebPage";
inline constexpr std::string_view kInvalidWebPageText = "Only web pages (http:// or https://) can be opened.";

// --- CSV exchange -------------------------------------------------------------------------------

// One column of a file to import, as the import dialog lists it.
struct CsvColumn {
    std::string name;     // the name in the file's first line
    bool imported = false;
    std::string mapping;  // the entry of ColumnNames it goes to; empty when none
};

enum class CsvEncoding { Utf8, Windows1252, Windows1251 };

struct CsvHeader {
    std::vector<CsvColumn> columns;  // known names mapped and checked, the others neither
    CsvEncoding encoding = CsvEncoding::Utf8;
    std::string error;               // the file could not be read (names the file and the reason)
};

struct CsvImport {
    int imported = 0;   // contacts added (they stay, also when an error follows)
    std::string error;  // reading or saving failed (names the file and the reason)
};

// Writes every contact in the table's order: the header line, then per contact the 27 values,
// the display name in column 4 and the default address in column 6. Empty on success, else
// the error (naming the file).
std::string ExportCsv(const AddressBook& book, const std::filesystem::path& file);
// The first line of a file to import, with the automatic mapping.
CsvHeader ReadCsvHeader(const std::filesystem::path& file);
// Adds a contact per line after the first. The k-th value goes where the k-th column is mapped
// when it is checked: column 4 sets Display to 2 (style 3), column 6 sets Email to the value and
// DefaultEmail to 0, the others set their field. A line that sets nothing adds nothing. The
// file is written once, at the end.
CsvImport ImportCsv(AddressBook& book, const std::filesystem::path& file, const std::vector<CsvColumn>& columns);

// The parts of the reading, for tests and the fuzz target.
// Bytes of a file as UTF-8 text, in the encoding chosen as described above.
std::string DecodeCsvText(std::string_view bytes, CsvEncoding* encoding = nullptr);
// One value as it is written: in double quotes, inner quotes doubled, when it holds ',', '"',
// CR or LF; else as it stands.
std::string CsvValue(std::string_view value);

// Reads records one after the other: values split at commas, quotes as in RFC 4180 (a value
// beginning with '"' is quoted and may hold commas, doubled quotes and line breaks), lines
// ended by CR LF, LF or CR. A comma that ends a line adds no empty value, as earlier versions
// read their files.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}
    // The next record; false at the end of the text.
    bool Next(std::vector<std::string>& values);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace ntg
