#include "postkeep/filter_decision.h"

#include "ntg/engine/filter/filter_engine.h"
#include "ntg/engine/records/data_module.h"
#include "platform/text/text.h"
#include "postkeep/logger.h"

#include <charconv>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace postkeep {
namespace {

using dataset::Columns;
using dataset::RowId;
using dataset::Table;
using ntg::VocabularyTable;

constexpr ntg::VocabularySet kVocabularySet = ntg::VocabularySet::Edition11;
constexpr int kWriteAttempts = 3;

// The header as the rules read it: servers send 8-bit header lines in any
// charset; like the client's record files, a line that is not UTF-8 is
// taken as Windows-1251.
std::string HeaderAsUtf8(std::string_view header)
{
    std::string out;
    out.reserve(header.size() + header.size() / 4);
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find('\n', start);
        end = end == std::string_view::npos ? header.size() : end + 1;
        std::string_view line = header.substr(start, end - start);
        if (text::IsValidUtf8(line))
            out += line;
        else
            out += text::FromCp1251(line);
        start = end;
    }
    return out;
}

std::string WithoutCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::int64_t> ParseId(std::string_view part)
{
    std::string trimmed = text::Trim(part);
    std::int64_t id = 0;
    const char* end = trimmed.data() + trimmed.size();
    auto [stop, error] = std::from_chars(trimmed.data(), end, id);
    if (trimmed.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return id;
}

// Whether some match is not empty: "hit" depends on nothing more, and the
// first such match ends the search.
bool HasMatchText(const regex::Regex& pattern, std::string_view subject)
{
    for (const regex::Match& match : pattern.FindAll(subject))
        if (match.Length(0) > 0)
            return true;
    return false;
}

} // namespace

// --- Data module -----------------------------------------------------------------

TFilterDM::TFilterDM(std::filesystem::path folder, TLogger* logger)
    : cdsFriends("cdsFriends", ntg::NameListFields(true)), cdsBlackList("cdsBlackList", ntg::NameListFields(false)),
      cdsAction("cdsAction", ntg::ActionFileFields()),
      cdsFilterCategory("cdsFilterCategory", ntg::CategoryFileFields()),
      cdsRules("cdsRules", ntg::OperatorFileFields()), cdsFields("cdsFields", ntg::HeaderFieldFileFields()),
      cdsExpr("cdsExpr", ntg::RuleFileFields()), folder_(std::move(folder)), logger_(logger)
{
    auto track = [&](Table& table, std::string_view name, Columns columns, std::optional<VocabularyTable> vocabulary,
                     std::map<std::int64_t, std::int64_t>* hits = nullptr) {
        files_.push_back({&table, sys::FindFileNoCase(folder_, name), columns, vocabulary, {}, hits});
    };
    track(cdsFriends, "friends.dat", Columns::ByName, std::nullopt);
    track(cdsBlackList, "blacklist.dat", Columns::ByName, std::nullopt);
    track(cdsAction, ntg::kActionsFile, Columns::Same, VocabularyTable::Actions);
    track(cdsFilterCategory, ntg::kCategoriesFile, Columns::Same, std::nullopt, &categoryHits_);
    track(cdsRules, ntg::kOperatorsFile, Columns::Same, VocabularyTable::Operators);
    track(cdsFields, ntg::kFieldsFile, Columns::Same, VocabularyTable::HeaderFields);
    track(cdsExpr, ntg::kRulesFile, Columns::Same, std::nullopt, &ruleHits_);

    const ntg::FilterVocabulary& vocabulary = ntg::Vocabulary(kVocabularySet);
    for (TrackedFile& file : files_) {
        if (!file.vocabulary) {
            CheckDataSetFile(*file.table);
            continue;
        }
        const std::size_t known = report_.errors.size();
        file.table->BindFile(file.path, dataset::SavePolicy::WhenClosed);
        file.stamp = sys::StampOf(file.path);
        ntg::LoadVocabularyFile(*file.table, *file.vocabulary, vocabulary, report_);
        LogNewProblems(known);
    }
    // From now on the collector writes nothing through the tables: only the
    // hit counts, merged into the files as they are then.
    for (TrackedFile& file : files_)
        file.table->BindFile({}, dataset::SavePolicy::WhenClosed);
}

TFilterDM::~TFilterDM()
{
    WriteBackHits();
}

TFilterDM::TrackedFile& TFilterDM::Track(Table& table)
{
    for (TrackedFile& file : files_)
        if (file.table == &table)
            return file;
    throw std::invalid_argument("not a table of the filter data module: " + table.name());
}

void TFilterDM::LogNewProblems(std::size_t from)
{
    if (!logger_)
        return;
    for (std::size_t i = from; i < report_.errors.size(); ++i)
        logger_->LogFmt(LogLevel::Error, LogSource::MPOP, "%s", report_.errors[i]);
}

bool TFilterDM::CheckDataSetFile(Table& table)
{
    TrackedFile& file = Track(table);
    const std::size_t known = report_.errors.size();
    table.Clear();
    table.BindFile(file.path, dataset::SavePolicy::WhenClosed);
    // The stamp before reading: a change while reading is seen at the next look.
    file.stamp = sys::StampOf(file.path);
    const ntg::FilterFileState state = ntg::LoadFilterFile(table, report_, file.columns);
    // What replaced a rejected file is ours: no reason to read it again.
    if (state == ntg::FilterFileState::Rejected)
        file.stamp = sys::StampOf(file.path);
    table.BindFile({}, dataset::SavePolicy::WhenClosed);
    LogNewProblems(known);
    ++generation_;
    return state == ntg::FilterFileState::Loaded;
}

bool TFilterDM::ReloadChangedFiles()
{
    bool changed = false;
    for (TrackedFile& file : files_) {
        const sys::FileStamp now = sys::StampOf(file.path);
        if (now == file.stamp)
            continue;
        changed |= Reread(file, now);
    }
    if (changed)
        ++generation_;
    return changed;
}

bool TFilterDM::Reread(TrackedFile& file, const sys::FileStamp& now)
{
    Table& table = *file.table;
    file.stamp = now;
    if (!now.exists) {
        // The lists and rules are gone; the vocabulary keeps what it has.
        if (file.vocabulary || table.TotalCount() == 0)
            return false;
        table.Clear();
        return true;
    }
    const std::string name = file.path.filename().string();
    auto keep = [&](const std::string& why) {
        if (logger_)
            logger_->LogFmt(LogLevel::Error, LogSource::MPOP,
                            "Cannot read %s again: %s; the rows read before stay in use", name, why);
        return false;
    };
    std::optional<std::string> bytes = sys::ReadFileBytes(file.path);
    if (!bytes)
        return keep("the file cannot be read");
    Table probe(table.name(), table.fields());
    if (dataset::Status loaded = probe.LoadFromBytes(*bytes, file.columns); !loaded)
        return keep(loaded.error);
    if (file.vocabulary && probe.TotalCount() < ntg::MinimumRows(*file.vocabulary, ntg::Vocabulary(kVocabularySet)))
        return keep("it has too few rows");
    table.LoadFromBytes(*bytes, file.columns);
    AddHits(file, table);
    return true;
}

// The counts not written back yet stay part of the rows in memory.
void TFilterDM::AddHits(TrackedFile& file, Table& table) const
{
    if (!file.hits || file.hits->empty())
        return;
    for (RowId row : table.AllRows()) {
        auto found = file.hits->find(table.Field(row, "id").AsInteger());
        if (found == file.hits->end())
            continue;
        table.SetField(row, "Hits", table.Field(row, "Hits").AsInteger() + found->second);
    }
}

void TFilterDM::CountHit(std::int64_t categoryId, std::int64_t ruleId)
{
    for (auto [table, id, hits] :
         {std::tuple{&cdsFilterCategory, categoryId, &categoryHits_}, std::tuple{&cdsExpr, ruleId, &ruleHits_}}) {
        ++(*hits)[id];
        for (RowId row : table->AllRows()) {
            if (table->Field(row, "id").AsInteger() != id)
                continue;
            table->SetField(row, "Hits", table->Field(row, "Hits").AsInteger() + 1);
            break;
        }
    }
}

bool TFilterDM::WriteBackHits()
{
    bool written = true;
    for (TrackedFile& file : files_)
        if (file.hits && !file.hits->empty())
            written &= WriteBack(file);
    return written;
}

bool TFilterDM::WriteBack(TrackedFile& file)
{
    const std::string name = file.path.filename().string();
    auto fail = [&](const std::string& why) {
        if (logger_)
            logger_->LogFmt(LogLevel::Error, LogSource::MPOP, "Hit counts not written to %s: %s", name, why);
        return false;
    };
    for (int attempt = 1; attempt <= kWriteAttempts; ++attempt) {
        const sys::FileStamp before = sys::StampOf(file.path);
        if (!before.exists)
            return fail("the file is gone");
        std::optional<std::string> bytes = sys::ReadFileBytes(file.path);
        if (!bytes)
            return fail("the file cannot be read");
        Table current(file.table->name(), file.table->fields());
        if (dataset::Status loaded = current.LoadFromBytes(*bytes, file.columns); !loaded)
            return fail(loaded.error);
        AddHits(file, current);
        // The client saves after every change: one that came while we read is read again.
        if (sys::StampOf(file.path) != before && attempt < kWriteAttempts)
            continue;
        if (dataset::Status saved = current.SaveToFile(file.path); !saved)
            return fail(saved.error);
        file.hits->clear();
        return true;
    }
    return false;
}

// --- Decision --------------------------------------------------------------------

TFilter::TFilter(TFilterDM& data, TLogger* logger)
    : data_(data), logger_(logger), fromLines_(ntg::kFromFieldExpression, ntg::kFieldModifier),
      address_(ntg::kEmailAddressExpression, ntg::kFieldModifier)
{
}

std::string TFilter::CollectMatches(std::string_view text, std::string_view expression, std::string_view modifiers)
{
    return ntg::TFilter::ConcatMatches(text, expression, modifiers);
}

template <typename... Args>
void TFilter::LogOnce(std::string_view format, const Args&... args)
{
    const LogArg list[] = {LogArg(args)...};
    std::string line = ApplyLogArgs(format, list);
    if (!reported_.insert(line).second || !logger_)
        return;
    logger_->LogFmt(LogLevel::Error, LogSource::MPOP, "%s", line);
}

bool TFilter::IsMessageOk(std::string_view header, std::int64_t size, std::int64_t limit)
{
    if (limit > 0 && size > limit)
        return false;
    ReloadRules();
    const std::string text = HeaderAsUtf8(header);
    const std::string from = fromLines_.ConcatMatches(text);
    if (IsFriendFrom(from))
        return true;
    if (IsBlacklistedFrom(from))
        return false;
    return ApplyRulesText(text) <= 0;
}

bool TFilter::IsFriend(std::string_view header)
{
    ReloadRules();
    return IsFriendFrom(fromLines_.ConcatMatches(HeaderAsUtf8(header)));
}

bool TFilter::IsBlacklisted(std::string_view header)
{
    ReloadRules();
    return IsBlacklistedFrom(fromLines_.ConcatMatches(HeaderAsUtf8(header)));
}

int TFilter::ApplyRules(std::string_view header)
{
    return ApplyRulesText(HeaderAsUtf8(header));
}

void TFilter::ReloadRules()
{
    data_.ReloadChangedFiles();
    if (dirty_ || builtGeneration_ != data_.Generation())
        Rebuild();
}

bool TFilter::IsFriendFrom(std::string_view from) const
{
    const std::string addresses = address_.ConcatMatches(from);
    // No address is nobody's, even with a blank row in the list.
    return !addresses.empty() && friends_.contains(text::LowerCase(addresses));
}

bool TFilter::IsBlacklistedFrom(std::string_view from) const
{
    const std::string trimmed = text::Trim(from);
    for (const std::string& entry : blackList_)
        if (trimmed.find(entry) != std::string::npos)
            return true;
    return false;
}

std::optional<std::vector<int>> TFilter::FieldSlots(std::string_view list) const
{
    std::vector<int> slots;
    if (list.empty())
        return slots;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos)
            comma = list.size();
        std::optional<std::int64_t> id = ParseId(list.substr(start, comma - start));
        if (!id)
            return std::nullopt;
        // The row at position id when it has that id, else the first row that has it.
        const std::string key = std::to_string(*id);
        int slot = -1;
        if (*id >= 1 && static_cast<std::size_t>(*id) <= fields_.size() &&
            fields_[static_cast<std::size_t>(*id - 1)].id == key)
            slot = static_cast<int>(*id - 1);
        for (std::size_t i = 0; slot < 0 && i < fields_.size(); ++i)
            if (fields_[i].id == key)
                slot = static_cast<int>(i);
        slots.push_back(slot);
        start = comma + 1;
    }
    return slots;
}

void TFilter::Rebuild()
{
    friends_.clear();
    for (RowId row : data_.cdsFriends.AllRows()) {
        std::string name = data_.cdsFriends.Field(row, "name").AsText();
        if (!name.empty())
            friends_.insert(text::LowerCase(name));
    }
    blackList_.clear();
    for (RowId row : data_.cdsBlackList.AllRows()) {
        std::string entry = text::Trim(data_.cdsBlackList.Field(row, "name").TextView());
        if (!entry.empty())
            blackList_.push_back(std::move(entry));
    }

    const Table& fields = data_.cdsFields;
    fields_.clear();
    for (RowId row : fields.AllRows()) {
        Field field;
        field.id = fields.Field(row, "id").AsText();
        const std::string expression = fields.Field(row, "RegularExpr").AsText();
        field.expression = regex::Regex(expression, fields.Field(row, "Modifier").TextView());
        field.usable = field.expression.Usable();
        if (!expression.empty() && !field.usable)
            LogOnce("Header field %s: the pattern \"%s\" cannot be used (%s); no rule tests this field", field.id,
                    expression, field.expression.Error());
        fields_.push_back(std::move(field));
    }
    fieldTexts_.assign(fields_.size(), std::nullopt);

    const Table& operators = data_.cdsRules;
    std::unordered_map<std::int64_t, RowId> operatorRows;
    for (RowId row : operators.AllRows())
        operatorRows.try_emplace(operators.Field(row, "id").AsInteger(), row);

    // The rules of each category in file order.
    const Table& expressions = data_.cdsExpr;
    std::unordered_map<std::int64_t, std::vector<RowId>> rulesOf;
    for (RowId row : expressions.AllRows()) {
        dataset::Value category = expressions.Field(row, "idFilter");
        if (!category.IsNull())
            rulesOf[category.AsInteger()].push_back(row);
    }

    rules_.clear();
    const Table& categories = data_.cdsFilterCategory;
    for (RowId categoryRow : categories.AllRows()) {
        const std::int64_t categoryId = categories.Field(categoryRow, "id").AsInteger();
        auto found = rulesOf.find(categoryId);
        if (found == rulesOf.end())
            continue;
        // A category without an action has action 0: what its rules hit is kept,
        // and the rules after it are not tried.
        const int actionId = static_cast<int>(categories.Field(categoryRow, "idAction").AsInteger());
        for (RowId exprRow : found->second) {
            Rule rule;
            rule.id = expressions.Field(exprRow, "id").AsInteger();
            rule.categoryId = categoryId;
            rule.actionId = actionId;
            // An operator that is not there cannot judge, as in the client.
            auto op = operatorRows.find(expressions.Field(exprRow, "idRule").AsInteger());
            if (op == operatorRows.end())
                continue;

            const std::string fieldList = expressions.Field(exprRow, "Fields").AsText();
            std::optional<std::vector<int>> slots = FieldSlots(fieldList);
            if (!slots) {
                LogOnce("Filter rule %d: the field list \"%s\" is not a list of numbers; the rule is skipped", rule.id,
                        fieldList);
                continue;
            }
            rule.fieldSlots = std::move(*slots);

            std::string pattern = operators.Field(op->second, "RegularExpr").AsText();
            if (auto at = pattern.find("$&"); at != std::string::npos)
                pattern.replace(at, 2, regex::Quote(expressions.Field(exprRow, "Content").TextView()));
            rule.hasPattern = !pattern.empty();
            if (rule.hasPattern) {
                const std::string modifiers =
                    ntg::TFilter::ForceCaseInsensitive(expressions.Field(exprRow, "CaseMatch").AsBoolean(),
                                                       operators.Field(op->second, "Modifier").TextView());
                rule.pattern = regex::Regex(pattern, modifiers);
                if (!rule.pattern.Usable()) {
                    LogOnce("Filter rule %d: the pattern \"%s\" cannot be used (%s); the rule is skipped", rule.id,
                            pattern, rule.pattern.Error());
                    continue;
                }
            }
            rule.result = operators.Field(op->second, "Result").AsBoolean();
            rule.fieldEnable = operators.Field(op->second, "FieldEnable").AsBoolean();
            rules_.push_back(std::move(rule));
        }
    }
    dirty_ = false;
    builtGeneration_ = data_.Generation();
}

const std::string& TFilter::FieldText(int slot, std::string_view header)
{
    std::optional<std::string>& text = fieldTexts_[static_cast<std::size_t>(slot)];
    if (!text)
        text = text::Trim(WithoutCrLf(fields_[static_cast<std::size_t>(slot)].expression.ConcatMatches(header)));
    return *text;
}

int TFilter::ApplyRulesText(std::string_view header)
{
    actionId_ = -1;
    std::fill(fieldTexts_.begin(), fieldTexts_.end(), std::nullopt);
    for (const Rule& rule : rules_) {
        for (int slot : rule.fieldSlots) {
            if (slot < 0 || !fields_[static_cast<std::size_t>(slot)].usable)
                continue;
            const std::string& field = FieldText(slot, header);
            bool hit;
            if (!rule.fieldEnable) {
                hit = field.empty();
            } else {
                const bool matched =
                    !field.empty() && rule.hasPattern ? HasMatchText(rule.pattern, field) : !field.empty();
                hit = matched == rule.result;
            }
            if (!hit)
                continue;
            actionId_ = rule.actionId;
            data_.CountHit(rule.categoryId, rule.id);
            return actionId_;
        }
    }
    return actionId_;
}

} // namespace postkeep
