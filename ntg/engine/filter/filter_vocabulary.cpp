/*
 * Holds the two sets of built-in rows as constant tables and gives a filter table its columns, its
 * file's contents or those rows. A vocabulary table passes through LoadVocabularyFile, which has
 * LoadFilterFile read the bound file, counts the rows against MinimumRows and, when they do not
 * suffice, empties the table, appends the built-in rows and saves them. The ids come from the
 * order of appending, so the order of the constant arrays is part of the file format. Errors and
 * backup names gather in the caller's FilterFileReport while loading goes on.
 */
#include "ntg/engine/filter/filter_vocabulary.h"

#include "platform/sys/files.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace ntg {
namespace {

using dataset::FieldDef;
using dataset::Record;
using dataset::Table;
using dataset::Value;

// The built-in rows are shared between the programs and with files written by
// earlier versions: their texts stay exactly as they are, quirks included
// ("^Comment:" for "Comments", the blank in "^ X-Sieve:").
constexpr std::array<std::string_view, 4> kActions{"kill", "accept", "kill after error message",
                                                   "kill and send header of the message"};

// The position decides the id that rules store in idRule: "Is missing" at index 9 becomes id 10.
// Moving or inserting a row would make stored rules mean another operator.
constexpr std::array<BuiltinOperator, 11> kOperators24{{
    {"Contains", "$&", true, true, "mgi-r-s"},
    {"Contains word", R"((^|\W)$&($|\W))", true, true, "mg-i-r-s"},
    {"Does not contain", "$&", false, true, "mg-i-r-s"},
    {"Equals", R"(^(.)*:(\s)*$&(\s)*\Z)", true, true, "mg-i-r-s"},
    {"Start with", R"(\W$&)", true, true, "mg-i-r-s"},
    {"Does not start with", R"(\W$&)", false, true, "mg-i-r-s"},
    {"End with", R"($&(\W|$|\s))", true, true, "mg-i-r-s"},
    {"Does not end with", R"($&(\W|$|\s))", false, true, "mg-i-r-s"},
    {"Is blank", "", false, true, "mg-i-r-s"},
    {"Is missing", "", true, false, "mg-i-r-s"},
    {"Is uppercase", R"(^(.)*:([A-Z\d\sА-Я])+\Z)", true, true, "mg-ir-s"},
}};

// The older operators: a word needs a non-word character on both sides, and
// the capitals are the letters of Windows-1251 codes 192 to 223 one by one
// (no range, so "r" adds no Ё).
constexpr std::array<BuiltinOperator, 11> kOperators11{{
    {"Contains", "$&", true, true, "mgi-r-s"},
    {"Contains word", R"(\W$&\W)", true, true, "mg-i-r-s"},
    {"Does not contain", "$&", false, true, "mg-i-r-s"},
    {"Equals", R"(^(.)*:(\s)*$&(\s)*\Z)", true, true, "mg-i-r-s"},
    {"Start with", R"(\W$&)", true, true, "mg-i-r-s"},
    {"Does not start with", R"(\W$&)", false, true, "mg-i-r-s"},
    {"End with", R"($&(\W|$|\s))", true, true, "mg-i-r-s"},
    {"Does not end with", R"($&(\W|$|\s))", false, true, "mg-i-r-s"},
    {"Is blank", "", false, true, "mg-i-r-s"},
    {"Is missing", "", true, false, "mg-i-r-s"},
    {"Is uppercase", R"(^(.)*:([A-Z\d\sАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ])+\Z)", true, true, "mg-ir-s"},
}};

// Ids follow the position here too, so "Subject" is 3 and "X-Sieve" 14. The tail "(\r\n\s+(.*))*"
// takes in folded lines: a subject continued after CR LF and a blank is cut out as one field.
constexpr std::array<BuiltinField, 14> kFields24{{
    {"From", kFromFieldExpression, kFieldModifier},
    {"To", R"(^To: (.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"Subject", R"(^Subject:(.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"Received", R"(^Received: (.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"Cc", R"(^Cc: (.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"Attachment filename", "", ""},
    {"Comments", R"(^Comment:(.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"Errors-To", R"(^Errors-To:(.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"Message-Id", R"(^Message-ID:(.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"Reply-To", R"(^Reply-To:(.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"Return-Path", R"(^Return-Path:(.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"Sender", R"(^Sender:(.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"X-Complain-To", R"(^X-Complain-To: (.*)(\r\n\s+(.*))*)", kFieldModifier},
    {"X-Sieve", R"(^ X-Sieve:(.*)(\r\n\s+(.*))*)", kFieldModifier},
}};

// Derived from the longer list so that the shared texts cannot drift apart. Leaving out id 6 moves
// "Comments" from 7 to 6 and "X-Sieve" from 14 to 13. The array size must be the number of rows
// left: one too few stops the compilation, one too many leaves a blank row at the end.
constexpr std::array<BuiltinField, 13> kFields11 = [] {
    std::array<BuiltinField, 13> fields{};
    std::size_t n = 0;
    for (const BuiltinField& field : kFields24)
        if (field.name != "Attachment filename") fields[n++] = field;
    return fields;
}();

// Each set asks for as many fields as it has itself. A file with 13 is therefore too short for
// edition 2.4, while one with 14 satisfies the older set. The spans only refer to the arrays
// above, which must stay static.
constexpr FilterVocabulary kEdition24{kActions, kOperators24, kFields24, kFields24.size()};
constexpr FilterVocabulary kEdition11{kActions, kOperators11, kFields11, kFields11.size()};

// The values leave out "id", which the table's automatic numbering fills in.
void AppendRow(Table& table, std::initializer_list<std::pair<std::string_view, Value>> values) {
    Record row = table.NewRecord();
    for (const auto& [field, value] : values) row.Set(field, value);
    table.Append(std::move(row));
}

// Empties a table and restarts its ids at 1, as a newly created table.
void ResetEmpty(Table& table) {
    // Loading the bytes of a new table with the same name and columns also takes over its fresh id
    // counter, which removing the rows one by one would not promise.
    Table fresh(table.name(), table.fields());
    std::string bytes;
    if (fresh.ToBytes(bytes)) table.LoadFromBytes(bytes);
}

} // namespace

std::vector<FieldDef> CategoryFileFields() {
    return {FieldDef::AutoInc("id").ReadOnly(), FieldDef::String("NameCategory", 100), FieldDef::Integer("idAction"),
            FieldDef::Integer("Hits").Default(0)};
}

// idFilter holds the id of the rule's category and idRule that of its operator; neither is a
// position in a list.
std::vector<FieldDef> RuleFileFields() {
    return {FieldDef::AutoInc("id").ReadOnly(), FieldDef::Integer("idFilter"),  FieldDef::Integer("idRule"),
            FieldDef::String("Content", 200),   FieldDef::Boolean("CaseMatch"), FieldDef::String("Fields", 300),
            FieldDef::Integer("Hits").Default(0)};
}

std::vector<FieldDef> ActionFileFields() { return {FieldDef::AutoInc("id"), FieldDef::String("Name", 100)}; }

std::vector<FieldDef> OperatorFileFields() {
    return {FieldDef::AutoInc("id").ReadOnly(), FieldDef::String("Name", 200), FieldDef::String("RegularExpr", 200),
            FieldDef::Boolean("Result"),        FieldDef::Boolean("FieldEnable"), FieldDef::String("Modifier", 20)};
}

std::vector<FieldDef> HeaderFieldFileFields() {
    return {FieldDef::AutoInc("id"), FieldDef::String("Name", 200), FieldDef::String("RegularExpr", 200),
            FieldDef::String("Modifier", 20)};
}

const FilterVocabulary& Vocabulary(VocabularySet set) {
    return set == VocabularySet::Edition11 ? kEdition11 : kEdition24;
}

void AppendBuiltinRows(Table& table, VocabularyTable which, const FilterVocabulary& vocabulary) {
    switch (which) {
        case VocabularyTable::Actions:
            for (std::string_view name : vocabulary.actions) AppendRow(table, {{"Name", name}});
            break;
        case VocabularyTable::Operators:
            for (const BuiltinOperator& op : vocabulary.operators)
                AppendRow(table, {{"Name", op.name},
                                  {"RegularExpr", op.expression},
                                  {"Result", op.result},
                                  {"FieldEnable", op.fieldEnable},
                                  {"Modifier", op.modifier}});
            break;
        case VocabularyTable::HeaderFields:
            for (const BuiltinField& field : vocabulary.fields)
                AppendRow(table,
                          {{"Name", field.name}, {"RegularExpr", field.expression}, {"Modifier", field.modifier}});
            break;
    }
}

// For actions and operators a single row is enough, so a list shortened to 3 operators is kept,
// but 13 header fields do not pass a minimum of 14.
std::size_t MinimumRows(VocabularyTable which, const FilterVocabulary& vocabulary) {
    return which == VocabularyTable::HeaderFields ? vocabulary.minimumFieldRows : 1;
}

FilterFileState LoadFilterFile(Table& table, FilterFileReport& report, dataset::Columns columns) {
    const auto& file = table.File();
    std::error_code ec;
    // A table bound to no file counts as missing. The error code keeps exists from throwing, so a
    // path that cannot be examined counts as missing as well.
    if (file.empty() || !std::filesystem::exists(file, ec)) return FilterFileState::Missing;
    dataset::Status loaded = table.LoadFromFile(file, columns);
    if (loaded) return FilterFileState::Loaded;

    std::string error = file.filename().string() + ": " + loaded.error + ".";
    // The rejected file has to leave its path before Save, which writes to that same path.
    if (auto backup = sys::MoveAside(file)) {
        report.setAside.push_back(*backup);
        error += " The file was kept as " + backup->filename().string() + ".";
        if (auto saved = table.Save(); !saved) error += " " + saved.error;
    } else {
        // Never write over a file that could not be kept.
        table.BindFile({}, dataset::SavePolicy::WhenClosed);
        error += " It could not be set aside; changes to it are not saved.";
    }
    report.errors.push_back(error);
    return FilterFileState::Rejected;
}

void LoadVocabularyFile(Table& table, VocabularyTable which, const FilterVocabulary& vocabulary,
                        FilterFileReport& report) {
    FilterFileState state = LoadFilterFile(table, report);
    if (state == FilterFileState::Loaded && table.TotalCount() >= MinimumRows(which, vocabulary)) return;
    // Only a short file with rows gets here. A rejected one has already been dealt with by
    // LoadFilterFile, and an empty one holds nothing to keep.
    if (state == FilterFileState::Loaded && table.TotalCount() > 0) {
        if (auto backup = sys::MoveAside(table.File())) {
            report.setAside.push_back(*backup);
        } else {
            report.errors.push_back("Cannot set aside " + table.File().filename().string() + "; it is used as it is.");
            return;
        }
    }
    // Without the reset the built-in rows would follow the rows of a short file, and even an
    // emptied file may carry a counter beyond 1.
    ResetEmpty(table);
    AppendBuiltinRows(table, which, vocabulary);
    // The path is empty when a rejected file could not be moved aside; the built-in rows then stay
    // in memory and that file is not touched.
    if (!table.File().empty()) {
        if (auto saved = table.Save(); !saved) report.errors.push_back(saved.error);
    }
}

} // namespace ntg
