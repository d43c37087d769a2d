/*
 * Keeps the contacts in a dataset table bound to a file and moves them in and out as CSV. Load
 * runs in the constructor and settles whether later changes reach the file. A contact's e-mail
 * addresses share one text field, each ended by ';', and DefaultEmail is the index of the
 * preferred one; the calculated fields Name and DisplayEmail are derived from the stored fields.
 * Export and import depend on ColumnNames and ColumnFields agreeing position by position.
 * ImportCsv matches its column list to the file by position, in the order ReadCsvHeader returns
 * it.
 */
#include "ntg/ui/addressbook/address_book.h"

#include "ntg/engine/filter/filter_engine.h"
#include "platform/inet/web_address.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

namespace ntg {
namespace {

using dataset::FieldDef;

constexpr std::string_view kFileName = "addressbook.dat";
// An address book of this size is not a contact list; reading it whole would only exhaust memory.
constexpr std::uintmax_t kMaxCsvBytes = std::uintmax_t{64} << 20;

// The names are keys used as text elsewhere, in ColumnFields, DisplayName and StoreContact, so
// their spelling must stay the same in all of them, "HomeWepPage" and "BusinessDepartament"
// included. DefaultEmail starts at 0, which makes the first address the preferred one.
std::vector<FieldDef> AddressFields() {
    return {FieldDef::AutoInc("id").ReadOnly(),
            FieldDef::String("Nickname", 100),
            FieldDef::Integer("Display"),
            FieldDef::String("Email", 400),
            FieldDef::Integer("DefaultEmail").Default(0),
            FieldDef::String("First", 100),
            FieldDef::String("Middle", 100),
            FieldDef::String("Last", 100),
            FieldDef::String("Title", 50),
            FieldDef::Memo("HomeStreet", 300),
            FieldDef::String("HomeCity", 100),
            FieldDef::String("HomeState", 100),
            FieldDef::String("HomeZip", 100),
            FieldDef::String("HomeCountry", 100),
            FieldDef::String("HomeWepPage", 400),
            FieldDef::String("Company", 100),
            FieldDef::Memo("BusinessStreet", 300),
            FieldDef::String("BusinessCity", 100),
            FieldDef::String("BusinessState", 100),
            FieldDef::String("BusinessZip", 100),
            FieldDef::String("BusinessCountry", 100),
            FieldDef::String("BusinessJob", 100),
            FieldDef::String("BusinessDepartament", 100),
            FieldDef::String("BusinessOffice", 100),
            FieldDef::String("BusinessPhone", 100),
            FieldDef::String("BusinessFax", 100),
            FieldDef::String("BusinessWebPage", 400),
            FieldDef::String("HomePhone", 100),
            FieldDef::String("HomeFax", 100),
            FieldDef::String("HomeMobile", 100)};
}

std::string Text(const dataset::Record& record, std::string_view field) { return record[field].AsText(); }

std::string Describe(const std::filesystem::path& file, std::string_view what, std::string_view reason) {
    return std::string(what) + " \"" + file.string() + "\": " + std::string(reason);
}

// The whole file, or the reason it cannot be read.
std::optional<std::string> ReadWhole(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    // A failure to get the size is not reported here; opening the file then decides. A file of
    // exactly 64 MB is still read.
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > kMaxCsvBytes) {
        error = Describe(file, "Cannot read", "the file is larger than 64 MB");
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = Describe(file, "Cannot open", std::strerror(errno));
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = Describe(file, "Cannot read", std::strerror(errno));
        return std::nullopt;
    }
    return bytes;
}

// How many names of a header line are known columns.
int KnownNames(std::string_view text) {
    // Reads only the first line. DecodeCsvText compares the counts for two decodings of the same
    // bytes to find the likelier code page.
    CsvReader reader(text);
    std::vector<std::string> names;
    if (!reader.Next(names)) return 0;
    return static_cast<int>(std::count_if(names.begin(), names.end(), [](const std::string& name) {
        return ColumnIndex(name) > 0;
    }));
}

// Bytes 0xC0-0xFF are letters in both code pages. Cyrillic words are runs of them; Western words
// hold single accented letters among ASCII ones.
bool LooksCyrillic(std::string_view bytes) {
    auto letter = [&](std::size_t i) { return i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0xC0; };
    // Each letter byte counts as part of a run when a neighbour is one too, otherwise as a single.
    // A Cyrillic word of six letters adds 6 to runs; a Western word with one accented letter adds
    // 1 to singles. A tie counts as Cyrillic.
    long runs = 0, singles = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!letter(i)) continue;
        (letter(i + 1) || (i > 0 && letter(i - 1)) ? runs : singles) += 1;
    }
    return runs >= singles;
}

// Walks an address list: calls `take` with each entry until it returns false.
template <class Take>
void ForEachEmail(std::string_view text, Take take) {
    // A final ';' ends the last entry and starts no new one: "a;b;" gives a and b, while "a;;b"
    // gives a, an empty entry and b. An empty text gives none.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        if (!take(text.substr(start, end - start))) return;
        start = end + 1;
    }
}


} // namespace

// --- Display rules ----------------------------------------------------------------------------

std::string ComposeDisplayName(int style, std::string_view first, std::string_view nickname, std::string_view last,
                               std::string_view middle) {
    auto join = [](std::initializer_list<std::string_view> parts) {
        std::string out;
        for (std::string_view part : parts) out += part;
        return out;
    };
    // The parts are joined as they are, so an empty middle name leaves its blanks behind: style 1
    // with "Ann" and "Lee" has two blanks between the names.
    switch (style) {
    case 1: return join({first, " ", middle, " ", last});
    case 2: return join({last, " ", first, " ", middle});
    case 3: return join({last, ", ", first, " ", middle});
    case 4: return std::string(nickname);
    default: return {};
    }
}

// Display is stored from 0 to 3 and the styles run from 1 to 4, hence the added one: a stored 2 is
// style 3, "Last, First Middle". The range is checked on the 64-bit value before the cast, so a
// large number cannot shrink into a valid style. Anything out of range gives an empty name.
std::string DisplayName(const dataset::Record& contact) {
    const dataset::Value& display = contact["Display"];
    const std::int64_t style = display.AsInteger() + 1;
    return ComposeDisplayName(style >= 1 && style <= 4 ? static_cast<int>(style) : 0, Text(contact, "First"),
                              Text(contact, "Nickname"), Text(contact, "Last"), Text(contact, "Middle"));
}

// Counts from 0, so "a;b;" with n = 1 gives b. An index past the end finds nothing and gives an
// empty text. The walk takes the first entry for a negative n, which is why the return tests for
// it.
std::string NthEmail(std::string_view text, int n) {
    std::string found;
    int index = 0;
    ForEachEmail(text, [&](std::string_view entry) {
        if (index++ < n) return true;
        found = entry;
        return false;
    });
    return n < 0 ? std::string() : found;
}

// Undoes JoinEmails, empty entries included; the entries are not trimmed.
std::vector<std::string> SplitEmails(std::string_view text) {
    std::vector<std::string> entries;
    ForEachEmail(text, [&](std::string_view entry) {
        entries.emplace_back(entry);
        return true;
    });
    return entries;
}

// Every item gets its ';', the last one too, so SplitEmails returns the same number of entries. An
// item that itself contains ';' would come back as two.
std::string JoinEmails(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += item + ";";
    return text;
}

// The first mark wins when several are set, and with no mark the first address is the default, as
// for a new record.
int DefaultEmailIndex(const std::vector<bool>& marked) {
    auto it = std::find(marked.begin(), marked.end(), true);
    return it == marked.end() ? 0 : static_cast<int>(it - marked.begin());
}

// An index in the result is the value to store in Display, as the added one matches the one in
// DisplayName. The name parts come in another order here than in ComposeDisplayName, and since all
// are string views the compiler would not notice a swap.
std::array<std::string, 4> DisplayChoices(std::string_view first, std::string_view middle, std::string_view last,
                                          std::string_view nickname) {
    std::array<std::string, 4> choices;
    for (int i = 0; i < 4; ++i) choices[i] = ComposeDisplayName(i + 1, first, nickname, last, middle);
    return choices;
}

// --- Columns -------------------------------------------------------------------------------------

// "Land" holds HomeState and "Bundesland" HomeCountry: files written by earlier versions say so.
const std::array<std::string_view, kCsvColumnCount> ColumnNames = {
    "Vorname",
    "Name",
    "2. Vorname",
    "Anzeigename",
    "Nickname",
    "E-mail Adresse",
    "Strasse",
    "Ort",
    "PLZ",
    "Land",
    "Bundesland",
    "Privat Telefon",
    "Privat Fax",
    "Mobil Telefon",
    "Private Hompage",
    "Frimenadresse (Strasse)",
    "Frimenadresse (Ort)",
    "Frimenadresse (PLZ)",
    "Frimenadresse (Land)",
    "Frimenadresse (Region)",
    "Firmen Homepage",
    "Firmentelefon",
    "Firmen Fax",
    "Firma",
    "Berufsbezeichnung",
    "Abteilung",
    "B\xC3\xBCro",
};

// Goes with ColumnNames position by position, so an entry added, removed or moved in one must be
// in the other too. The two empty names, at positions 3 and 5, have no single field behind them:
// they are the display name and the e-mail address, which ExportCsv and ImportCsv treat
// separately.
const std::array<std::string_view, kCsvColumnCount> ColumnFields = {
    "First",          "Last",           "Middle",          "",                "Nickname",
    "",               "HomeStreet",     "HomeCity",        "HomeZip",         "HomeState",
    "HomeCountry",    "HomePhone",      "HomeFax",         "HomeMobile",      "HomeWepPage",
    "BusinessStreet", "BusinessCity",   "BusinessZip",     "BusinessState",   "BusinessCountry",
    "BusinessWebPage", "BusinessPhone", "BusinessFax",     "Company",         "BusinessJob",
    "BusinessDepartament", "BusinessOffice",
};

// Counts from 1, so 0 is free to mean "not imported" in ImportCsv; an unknown name gives -1.
// "Vorname" is 1 and the last column 27. The comparison is exact, including upper and lower case.
int ColumnIndex(std::string_view name) {
    auto it = std::find(ColumnNames.begin(), ColumnNames.end(), name);
    return it == ColumnNames.end() ? -1 : static_cast<int>(it - ColumnNames.begin()) + 1;
}

// "Name" and "DisplayEmail" are the calculated fields the AddressBook constructor adds, so they
// must keep those names; the two phone columns are stored fields.
const std::array<GridColumn, 4> AddressGridColumns = {{
    {"Name", "Name", 30},
    {"DisplayEmail", "E-Mail Address", 20},
    {"BusinessPhone", "BusinessPhone", 20},
    {"HomePhone", "HomePhone", 20},
}};

// --- The table ----------------------------------------------------------------------------------

AddressBook::AddressBook(AddressBookOptions options)
    : cdsAdressBook("cdsAdressBook", AddressFields()), options_(std::move(options)) {
    cdsAdressBook.AddCalculatedField("Name", dataset::FieldType::String, 400,
                                     [](const dataset::Record& row) { return dataset::Value(DisplayName(row)); });
    // DefaultEmail picks the entry from the list in Email. An index the list does not have leaves
    // the cell empty.
    cdsAdressBook.AddCalculatedField("DisplayEmail", dataset::FieldType::String, 300, [](const dataset::Record& row) {
        return dataset::Value(NthEmail(Text(row, "Email"), static_cast<int>(row["DefaultEmail"].AsInteger())));
    });
    Load();
}

// Ends in one of three states: the file is loaded or does not exist yet, and changes are saved to
// it; the unreadable file was moved aside, and changes go to a new one; or it could not be moved,
// and the table is cut off from it. The last two leave a text in load_message_.
void AddressBook::Load() {
    const std::filesystem::path file = options_.folder / kFileName;
    cdsAdressBook.BindFile(file, dataset::SavePolicy::AfterEachChange);
    std::error_code ec;
    // Asks about the path itself and does not follow a link, so a link whose target is gone still
    // counts as present and goes through the load below instead of passing for a new address book.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return;
    const dataset::Status loaded = cdsAdressBook.LoadFromFile(file, dataset::Columns::Common);
    if (loaded) return;

    // Never written over: the user's contacts may still be in there.
    if (auto backup = sys::MoveAside(file)) {
        load_message_ = Translate("AddressDM.FileSetAside",
                                  "The address book could not be read (%s). It was kept as \"%s\"; "
                                  "the address book starts empty.");
        // Each part replaces the first "%s" still left, so the error goes in before the file name
        // and a translation must keep that order. A translation with fewer places just drops the
        // rest.
        for (const std::string& part : {loaded.error, backup->filename().string()})
            if (auto at = load_message_.find("%s"); at != std::string::npos) load_message_.replace(at, 2, part);
    } else {
        // Unbinding the table is what protects the old file: with the binding from above, the next
        // change would save the nearly empty table over it.
        cdsAdressBook.BindFile({}, dataset::SavePolicy::WhenClosed);
        load_message_ = Translate("AddressDM.FileNotUsable",
                                  "The address book could not be read (%s), nor kept under another name. "
                                  "Changes to it are not saved.");
        if (auto at = load_message_.find("%s"); at != std::string::npos) load_message_.replace(at, 2, loaded.error);
    }
}

std::string AddressBook::Translate(std::string_view key, std::string_view fallback) const {
    return options_.translate ? options_.translate(key, fallback) : std::string(fallback);
}

// Hands out a record that is not in the table yet; StoreContact appends it. The whole pending name
// goes into First, and a blank one leaves the field alone.
NewContactDraft AddressBook::NewContact() {
    NewContactDraft draft{cdsAdressBook.NewRecord(), text::Trim(PendingEmail)};
    if (std::string name = text::Trim(PendingName); !name.empty()) draft.record.Set("First", name);
    // Both are used up by this call, so that the next new contact does not start with the same
    // address and name.
    PendingEmail.clear();
    PendingName.clear();
    return draft;
}

// With an empty address list, Display, Email and DefaultEmail stay as the record holds them.
dataset::PostResult AddressBook::StoreContact(dataset::Record contact, const ContactAddresses& addresses) {
    if (!addresses.emails.empty()) {
        contact.Set("Display", addresses.display);
        contact.Set("Email", JoinEmails(addresses.emails));
        contact.Set("DefaultEmail", DefaultEmailIndex(addresses.defaultMarks));
    }
    // A record that came from the table knows its row and is updated there; one from NewContact
    // has none and is appended. The row is copied out first because the record is moved in the
    // same call.
    if (auto row = contact.row()) return cdsAdressBook.Update(*row, std::move(contact));
    return cdsAdressBook.Append(std::move(contact));
}

// False when there is no current contact or the user says no, with *error left untouched in both
// cases.
bool AddressBook::DeleteCurrent(Prompter& prompter, std::string* error) {
    const auto current = cdsAdressBook.Current();
    if (!current) return false;
    if (!prompter.YesNo(Translate("AddressDM.InvalidEmailMessage",
                                  "Are you sure you want to permanently delete the selected item(s)?"),
                        "Address Book"))
        return false;
    const dataset::Status deleted = cdsAdressBook.Delete(*current);
    if (!deleted && error) *error = deleted.error;
    // The result tells whether the row is gone, whatever the status says, so a caller can get true
    // together with an error text.
    return !cdsAdressBook.Contains(*current);
}

// True means the text may be used: either an e-mail address was found in it or the user agreed to
// keep it anyway. The question is asked only when no address is found.
bool InvalidEmail(std::string_view text, Prompter& prompter,
                  const std::function<std::string(std::string_view, std::string_view)>& translate) {
    if (!TFilter::FirstEmail(text).empty()) return true;
    constexpr std::string_view question =
        "The e-mail address you have entered is not a valid Internet e-mail address. \r"
        "Do you still want to add this address?";
    return prompter.YesNo(translate ? translate("InvalidEmailMessage", question) : std::string(question),
                          "Properties");
}

// --- Web pages ----------------------------------------------------------------------------------

WebPageTarget CheckWebPage(std::string_view text) {
    const std::string page = text::Trim(text);
    if (page.empty()) return {};
    // "scheme://" must be http or https; without it only a bare host (with a port and a path
    // perhaps) is a web page: "mailto:x", "javascript:x", "C:\\x" and "/bin/sh" are not.
    const bool hasScheme = page.find("://") != std::string::npos && page.find("://") == page.find(':');
    const std::string url = hasScheme ? page : "http://" + page;
    if (!inet::IsWebAddress(url, /*userInfo=*/hasScheme)) return {WebPageTarget::Kind::Refused, {}};
    return {WebPageTarget::Kind::Open, url};
}

// --- CSV ----------------------------------------------------------------------------------------

bool CsvReader::Next(std::vector<std::string>& values) {
    // Returns false only at the end of the text. An empty line gives true with no values, so
    // callers must not take an empty list for the end. After a final comma no value has begun, so
    // "a,b," gives two values, while "a,,b" gives three.
    values.clear();
    if (pos_ >= text_.size()) return false;
    std::string value;
    bool open = false;  // a value has begun (so the line end closes it)
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line end, and a lone CR or LF also ends the line, so files from
            // different systems are read alike.
            pos_ += (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ? 2 : 1;
            if (open) values.push_back(std::move(value));
            return true;
        }
        if (c == ',') {
            ++pos_;
            values.push_back(std::move(value));
            // A string that was moved from has no particular content, so it is cleared before the
            // next value is collected.
            value.clear();
            open = false;
            continue;
        }
        // A quote is special only at the start of a value; in a"b it is an ordinary character.
        if (c == '"' && !open) {
            // A quoted value: up to the quote that is not doubled; what follows it up to the next
            // comma or line end is kept as it stands, as lenient readers do.
            ++pos_;
            // Commas and line breaks in here belong to the value. A doubled quote stands for one,
            // so "a""b" gives a"b, and a missing closing quote lets the value run to the end of
            // the text.
            while (pos_ < text_.size()) {
                char q = text_[pos_++];
                if (q != '"') {
                    value += q;
                } else if (pos_ < text_.size() && text_[pos_] == '"') {
                    value += '"';
                    ++pos_;
                } else {
                    break;
                }
            }
            // Marks the value as begun even if it is empty, so that a quoted empty value at the
            // end of a line is still returned.
            open = true;
            continue;
        }
        value += c;
        open = true;
        ++pos_;
    }
    if (open) values.push_back(std::move(value));
    return true;
}

// The counterpart of CsvReader: quotes only what would otherwise be split or misread, and doubles
// the quotes inside. The text a"b is written as "a""b", while plain text goes out unchanged.
std::string CsvValue(std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string DecodeCsvText(std::string_view bytes, CsvEncoding* encoding) {
    auto report = [&](CsvEncoding used) {
        if (encoding) *encoding = used;
    };
    std::string_view body = bytes;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    // Tried first because accented text from a one-byte code page is rarely valid UTF-8, whereas
    // those code pages accept almost any bytes. Plain ASCII and empty input end here as well and
    // are reported as Utf8.
    if (text::IsValidUtf8(body)) {
        report(CsvEncoding::Utf8);
        return std::string(body);
    }
    std::string western = text::FromCp1252(bytes), cyrillic = text::FromCp1251(bytes);
    // The header settles it when it can. The byte 0xFC in the last column's name is the expected
    // letter in Windows-1252 but a Cyrillic one in Windows-1251, so the western count comes out
    // one higher. When the counts are equal, as with an all-ASCII header, the letters of the whole
    // file decide.
    const int western_names = KnownNames(western), cyrillic_names = KnownNames(cyrillic);
    const bool use_western =
        western_names != cyrillic_names ? western_names > cyrillic_names : !LooksCyrillic(bytes);
    report(use_western ? CsvEncoding::Windows1252 : CsvEncoding::Windows1251);
    return use_western ? std::move(western) : std::move(cyrillic);
}

// Builds the whole text in memory and writes it in one go at the end. An empty result means
// success, otherwise it is the message to show.
std::string ExportCsv(const AddressBook& book, const std::filesystem::path& file) {
    std::string out;
    for (std::size_t i = 0; i < kCsvColumnCount; ++i) out += (i ? "," : "") + std::string(ColumnNames[i]);
    out += "\r\n";
    const dataset::Table& table = book.cdsAdressBook;
    for (dataset::RowId id : table.Rows()) {
        const dataset::Record contact = *table.Get(id);
        for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
            // The positions 3 and 5 count from 0 and are the empty entries of ColumnFields;
            // ImportCsv knows the same columns as 4 and 6. For the e-mail address only the default
            // one is written.
            std::string value = i == 3   ? DisplayName(contact)
                                : i == 5 ? NthEmail(Text(contact, "Email"),
                                                    static_cast<int>(contact["DefaultEmail"].AsInteger()))
                                         : Text(contact, ColumnFields[i]);
            out += (i ? "," : "") + CsvValue(value);
        }
        out += "\r\n";
    }
    std::string error;
    if (!sys::AtomicWriteFile(file, out, std::nullopt, &error)) return "The export failed: " + error;
    return {};
}

// Prepares the column list for ImportCsv. A column with a known name is marked for import and
// mapped to itself; any other starts unmarked and without a mapping. An empty file gives no
// columns and no error.
CsvHeader ReadCsvHeader(const std::filesystem::path& file) {
    CsvHeader header;
    auto bytes = ReadWhole(file, header.error);
    if (!bytes) return header;
    // The header is the first line; the encoding is judged on the whole file.
    const std::string text = DecodeCsvText(*bytes, &header.encoding);
    CsvReader reader(text);
    std::vector<std::string> names;
    reader.Next(names);
    for (std::string& name : names) {
        const bool known = ColumnIndex(name) > 0;
        header.columns.push_back({name, known, known ? name : std::string()});
    }
    return header;
}

// A column that is not marked, or whose mapping is unknown, becomes target 0 and is skipped. Lines
// may be longer or shorter than the list: extra values are ignored, and missing ones leave the new
// record's fields as they were. When two columns have the same target, the later one wins.
CsvImport ImportCsv(AddressBook& book, const std::filesystem::path& file, const std::vector<CsvColumn>& columns) {
    CsvImport result;
    auto bytes = ReadWhole(file, result.error);
    if (!bytes) return result;
    const std::string text = DecodeCsvText(*bytes);
    // Frees the raw bytes, which are no longer needed once decoded, before the table grows.
    bytes.reset();

    dataset::Table& table = book.cdsAdressBook;
    // Writing the file after each contact would make an import cost quadratic time: the file is
    // written once at the end, also when the import ends early.
    struct SaveOnce {
        dataset::Table& table;
        std::filesystem::path file;
        std::string* error;
        // Being a destructor, this runs on every way out of the import. The table is bound to its
        // file again first, so that SaveIfChanged has a file to write and later changes are saved
        // one by one as before.
        ~SaveOnce() {
            if (file.empty()) return;
            table.BindFile(file, dataset::SavePolicy::AfterEachChange);
            if (auto saved = table.SaveIfChanged(); !saved && error->empty())
                *error = "The address book could not be saved: " + saved.error;
        }
    } save_once{table, table.File(), &result.error};
    // A table without a file, as Load leaves it when the old one could not be moved, stays
    // unbound, and the imported contacts are then kept in memory only.
    if (!save_once.file.empty()) table.BindFile(save_once.file, dataset::SavePolicy::WhenClosed);

    std::vector<int> targets;  // the ColumnNames position for each file column; 0 when not imported
    for (const CsvColumn& column : columns) targets.push_back(column.imported ? std::max(0, ColumnIndex(column.mapping)) : 0);

    // Declared after save_once and therefore destroyed before it, so the batch has ended by the
    // time the table is saved.
    dataset::Batch batch(table);
    CsvReader reader(text);
    std::vector<std::string> values;
    reader.Next(values);  // the header
    while (reader.Next(values)) {
        dataset::Record contact = table.NewRecord();
        bool set = false;
        for (std::size_t k = 0; k < values.size() && k < targets.size(); ++k) {
            const int target = targets[k];
            if (target == 0) continue;
            if (target == 4) {
                // The text of a display name cannot be stored, as the name is always composed from
                // its parts. The column only selects a form: 2 is style 3, so Ann B Lee is shown
                // as "Lee, Ann B".
                contact.Set("Display", 2);
            } else if (target == 6) {
                // The cell goes in as it stands. If it holds several addresses separated by ';',
                // index 0 makes the first one the default.
                contact.Set("Email", values[k]);
                contact.Set("DefaultEmail", 0);
            } else {
                contact.Set(ColumnFields[target - 1], values[k]);
            }
            set = true;
        }
        // Skips empty lines and lines with no value in an imported column, which would otherwise
        // become blank contacts.
        if (!set) continue;
        // Only contacts the table accepted are counted; a refused one does not stop the import.
        if (table.Append(std::move(contact))) ++result.imported;
    }
    return result;
}

} // namespace ntg
