// ntg/engine/filter: the filter rule files and the header judge; the collector links this folder alone.
// Uses platform/ only.
//
// The five filter files that both client editions and the mail collector
// share: their names and layouts, the built-in rows of the three vocabulary
// files (actions, rule operators, header fields), and how a file is loaded,
// or replaced when it cannot be used.
//
// There are two sets of built-in rows. Edition 2.4 has 14 header fields with
// "Attachment filename" at id 6. Edition 1.1 and the mail collector write the
// older set: 13 fields without it (so from "Comments" on their ids are one
// lower), "Contains word" as "\W$&\W" and "Is uppercase" with the capitals
// of Windows-1251 written out. A rule names header fields by id, so every
// program judges by whatever "Fields.dat" it loads.
#pragma once

#include "platform/dataset/table.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

// The record files, in the data folder.
inline constexpr std::string_view kCategoriesFile = "filters.dat";
inline constexpr std::string_view kRulesFile = "expr.dat";
inline constexpr std::string_view kActionsFile = "Action.dat";
inline constexpr std::string_view kOperatorsFile = "Rules.dat";
inline constexpr std::string_view kFieldsFile = "Fields.dat";

// The built-in "From" field; also what finds a message's sender for the friends and black lists.
inline constexpr std::string_view kFromFieldExpression = R"(^From:(.*)(\r\n\s+(.*))*)";
inline constexpr std::string_view kFieldModifier = "mgi-r-s";

// The layouts of the files, in the order of their columns.
// "filters.dat": id, NameCategory, idAction, Hits.
std::vector<dataset::FieldDef> CategoryFileFields();
// "expr.dat": id, idFilter, idRule, Content, CaseMatch, Fields ("1,3"), Hits.
std::vector<dataset::FieldDef> RuleFileFields();
// "Action.dat": id, Name.
std::vector<dataset::FieldDef> ActionFileFields();
// "Rules.dat": id, Name, RegularExpr ("$&" stands for the content), Result, FieldEnable, Modifier.
std::vector<dataset::FieldDef> OperatorFileFields();
// "Fields.dat": id, Name, RegularExpr (cuts the field out of a header), Modifier.
std::vector<dataset::FieldDef> HeaderFieldFileFields();

struct BuiltinOperator {
    std::string_view name, expression;
    bool result, fieldEnable;
    std::string_view modifier;
};

struct BuiltinField {
    std::string_view name, expression, modifier;
};

struct FilterVocabulary {
    std::span<const std::string_view> actions;
    std::span<const BuiltinOperator> operators;
    std::span<const BuiltinField> fields;
    // A "Fields.dat" with fewer rows was written by the other set (or cut
    // short) and is replaced by these fields.
    std::size_t minimumFieldRows = 0;
};

enum class VocabularySet {
    Edition24, // 14 header fields
    Edition11, // 13 header fields; also the mail collector's
};
const FilterVocabulary& Vocabulary(VocabularySet set);

enum class VocabularyTable { Actions, Operators, HeaderFields };

// Appends the set's built-in rows of that table; on an empty table their ids are 1, 2, 3 ...
void AppendBuiltinRows(dataset::Table& table, VocabularyTable which, const FilterVocabulary& vocabulary);

// What loading met, for the user.
struct FilterFileReport {
    std::vector<std::string> errors;
    std::vector<std::filesystem::path> setAside; // files kept under a backup name
};

enum class FilterFileState { Missing, Loaded, Rejected };

// Loads the file the table is bound to. A file that does not exist leaves
// the table empty. One that cannot be read or whose columns differ (as
// `columns` compares them) is moved aside to a backup name and replaced at
// once by an empty file, so that the next save does not write over the
// user's data; one that cannot be moved aside is left alone, and the table
// is unbound from it (its changes then stay in memory).
FilterFileState LoadFilterFile(dataset::Table& table, FilterFileReport& report,
                               dataset::Columns columns = dataset::Columns::Same);

// A vocabulary table needs its rows to judge anything. A file that is
// missing, rejected, empty (a crash before the first program end used to
// leave such files) or shorter than the set's minimum gets the built-in rows,
// written at once; a short file with rows is moved aside first.
void LoadVocabularyFile(dataset::Table& table, VocabularyTable which, const FilterVocabulary& vocabulary,
                        FilterFileReport& report);

// The fewest rows a loaded vocabulary file must have to be used.
std::size_t MinimumRows(VocabularyTable which, const FilterVocabulary& vocabulary);

} // namespace ntg
