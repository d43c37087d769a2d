// The collector's filter decision: whether a collected message is kept, judged
// by the account's size limit and by the anti-spam client's own friends list,
// black list and filter rules, read from the client's data folder.
//
// The files and their built-in rows are the client's (ntg/engine/filter; the
// collector writes the 13 header fields of edition 1.1), but the decision is
// the collector's own and differs from the client's check in points that
// users of both programs meet:
// - the size limit comes first: a friend's message above it is rejected too;
// - a friend is found by all addresses of the From lines joined without a
//   separator, so a From line with two addresses is nobody's;
// - a black-list entry is a case-sensitive part of the trimmed From lines;
// - every action rejects, "accept" too;
// - "Is blank" does not hit an empty "Subject:" line (the field's text holds
//   its name);
// - a rule does not hit through a field id that "Fields.dat" lacks, nor
//   through a field without an expression (edition 2.4's "Attachment filename").
//
// Nothing in the decision fails a message: a rule whose pattern the
// regular-expression engine refuses, or whose field list is no list of
// numbers, is logged once and never hits; a match that runs into the
// engine's limits counts as no match.
//
// The files are read at start and again whenever one of them changes on disk,
// since the client edits them while the collector runs. Hit counts stay in
// memory until they are written back, and are then added to the counts that
// "filters.dat" and "expr.dat" hold at that moment, so that the client's
// edits made meanwhile are kept.
//
// Threads: the data module and its filter are used by one thread at a time
// (the collector thread while it runs).
#pragma once

#include "ntg/engine/filter/filter_vocabulary.h"
#include "platform/dataset/table.h"
#include "platform/regex/regex.h"
#include "platform/sys/files.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace postkeep {

class TLogger;

// The seven tables of the client's list and rule files.
class TFilterDM {
public:
    // Loads the files of `folder` (the client's data folder, Roots::Current) in the order
    // friends, black list, actions, categories, rules, fields, expressions.
    // Actions, rules and fields without a usable file get the built-in rows
    // of edition 1.1, written at once. Problems go to the log as errors when
    // a logger is given (it must outlive the module).
    explicit TFilterDM(std::filesystem::path folder, TLogger* logger = nullptr);
    // Writes back the hit counts not written yet.
    ~TFilterDM();
    TFilterDM(const TFilterDM&) = delete;
    TFilterDM& operator=(const TFilterDM&) = delete;

    dataset::Table cdsFriends;        // "friends.dat": id, name (friend addresses)
    dataset::Table cdsBlackList;      // "blacklist.dat": id, name (black-list texts)
    dataset::Table cdsAction;         // "Action.dat": id, Name
    dataset::Table cdsFilterCategory; // "filters.dat": id, NameCategory, idAction, Hits
    dataset::Table cdsRules;          // "Rules.dat": the operators
    dataset::Table cdsFields;         // "Fields.dat": the header fields
    dataset::Table cdsExpr;           // "expr.dat": the rules of all categories

    // Loads the table's file when it exists and has the table's columns
    // (count and names in order; the two lists by name, as the client reads
    // them) and answers true. False when there is no file, or when it cannot
    // be used: it is then moved aside to a backup name and replaced by an
    // empty file, and the table is empty.
    bool CheckDataSetFile(dataset::Table& table);

    // Reads again each file that changed on disk since it was read; true when
    // some table changed. A file that cannot be read now leaves its rows as
    // they are (and is tried again when it changes again). A missing list or
    // rule file empties its table; a vocabulary file that is missing or has
    // too few rows leaves the rows in use.
    bool ReloadChangedFiles();
    // Grows whenever a table's rows are loaded again, so caches know when to rebuild.
    std::uint64_t Generation() const { return generation_; }

    // Counts a rule hit: the Hits of the category and of the rule grow by 1,
    // in memory and in the counts to write back.
    void CountHit(std::int64_t categoryId, std::int64_t ruleId);
    // Adds the hits counted since the last write-back to the Hits of
    // "filters.dat" and "expr.dat" as they are on disk now, by id (rows
    // deleted meanwhile lose theirs), and replaces each file atomically. A
    // file without new hits is not touched. False when a file could not be
    // read or written; its hits are kept for the next write-back.
    bool WriteBackHits();

    const std::filesystem::path& Folder() const { return folder_; }
    // Problems met while loading at start, and files set aside.
    const ntg::FilterFileReport& Report() const { return report_; }

private:
    struct TrackedFile {
        dataset::Table* table;
        std::filesystem::path path;
        dataset::Columns columns;
        std::optional<ntg::VocabularyTable> vocabulary;
        sys::FileStamp stamp; // of the version in memory, or of one that could not be read
        std::map<std::int64_t, std::int64_t>* hits = nullptr; // counts to write back, by id
    };

    TrackedFile& Track(dataset::Table& table);
    void LogNewProblems(std::size_t from);
    bool Reread(TrackedFile& file, const sys::FileStamp& now);
    void AddHits(TrackedFile& file, dataset::Table& table) const;
    bool WriteBack(TrackedFile& file);

    std::filesystem::path folder_;
    TLogger* logger_;
    std::vector<TrackedFile> files_;
    std::map<std::int64_t, std::int64_t> categoryHits_, ruleHits_;
    std::uint64_t generation_ = 1;
    ntg::FilterFileReport report_;
};

// The decision over a data module's tables.
class TFilter {
public:
    // Follows the module's tables; the module (and the logger) outlive the filter.
    explicit TFilter(TFilterDM& data, TLogger* logger = nullptr);
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    // Whether the message is kept. `header`: its header lines as the server
    // sent them, joined by CR LF (a line that is not UTF-8 is read as
    // Windows-1251, like the client's files). `size`: as the server reported
    // it, -1 when it gave none; `limit`: in bytes, 0 for none. In this order:
    // larger than the limit: rejected; from a friend: kept; black-listed:
    // rejected; a rule hit with an action above 0: rejected; else kept.
    bool IsMessageOk(std::string_view header, std::int64_t size, std::int64_t limit);

    // All addresses of the From lines, joined without separator, equal some
    // friend without regard to case.
    bool IsFriend(std::string_view header);
    // Some black-list text, trimmed, occurs in the trimmed From lines (case
    // counts); an empty text never does.
    bool IsBlacklisted(std::string_view header);
    // Reads changed files again and rebuilds the rule cache when it is
    // stale: never built, Dirty, or a table loaded again.
    void ReloadRules();
    // The action of the first rule that hits (categories and their rules in
    // file order, a rule's fields in listed order), counting the hit; -1 when
    // none does. Uses the rule cache as ReloadRules left it.
    int ApplyRules(std::string_view header);
    // The action of the last rule hit; -1 when the last ApplyRules found none.
    int ActionId() const { return actionId_; }
    // The rule cache must be rebuilt before the next use.
    void SetDirty() { dirty_ = true; }
    bool Dirty() const { return dirty_; }

    // Every whole match of `expression` in `text`, joined without separator.
    static std::string CollectMatches(std::string_view text, std::string_view expression, std::string_view modifiers);

private:
    struct Field {
        std::string id;
        regex::Regex expression;
        bool usable = false; // has an expression that compiled
    };
    struct Rule {
        std::int64_t id = -1;
        std::int64_t categoryId = -1;
        int actionId = -1;
        std::vector<int> fieldSlots; // positions in fields_; -1 for an id no field has
        regex::Regex pattern;
        bool hasPattern = false;
        bool result = true;
        bool fieldEnable = true;
    };

    void Rebuild();
    std::optional<std::vector<int>> FieldSlots(std::string_view list) const;
    // From the From lines of a header.
    bool IsFriendFrom(std::string_view from) const;
    bool IsBlacklistedFrom(std::string_view from) const;
    int ApplyRulesText(std::string_view header);
    const std::string& FieldText(int slot, std::string_view header);
    template <typename... Args>
    void LogOnce(std::string_view format, const Args&... args);

    TFilterDM& data_;
    TLogger* logger_;
    const regex::Regex fromLines_;
    const regex::Regex address_;
    int actionId_ = -1;
    bool dirty_ = true;
    std::uint64_t builtGeneration_ = 0;
    std::vector<Field> fields_;
    std::vector<Rule> rules_;
    std::unordered_set<std::string> friends_;            // lower case
    std::vector<std::string> blackList_;                 // trimmed, non-empty, in file order
    std::vector<std::optional<std::string>> fieldTexts_; // of the header being judged
    std::set<std::string> reported_;
};

} // namespace postkeep
