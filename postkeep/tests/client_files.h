// The anti-spam client's list and rule files, written as the client writes
// them, for the tests of the collector's filter decision and of its runs.
#pragma once

#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/records/data_module.h"
#include "platform/dataset/table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace postkeep::testing {

// The client's list and rule files as the client writes them: every change
// saved at once.
class ClientFiles {
public:
    // Existing files are loaded before the tables are bound to them, so a second object on the
    // same folder adds to the earlier rows. Once bound, each change goes to disk without a
    // separate save call.
    explicit ClientFiles(const std::filesystem::path& folder)
        : categories_("cdsFilterCategory", ntg::CategoryFileFields()), rules_("cdsExpr", ntg::RuleFileFields()),
          friends_("cdsFriends", ntg::NameListFields(true)), blackList_("cdsBlackList", ntg::NameListFields(false))
    {
        // Only the first element names its type; the list takes it from there, so the others can
        // be bare braces.
        for (auto [table, name] : {std::pair{&categories_, "filters.dat"},
                                   {&rules_, "expr.dat"},
                                   {&friends_, "friends.dat"},
                                   {&blackList_, "blacklist.dat"}}) {
            if (std::filesystem::exists(folder / name)) {
                EXPECT_TRUE(table->LoadFromFile(folder / name));
            }
            table->BindFile(folder / name, dataset::SavePolicy::AfterEachChange);
        }
    }

    // Without an action the field is left unset, which differs from storing 0. The returned id is
    // what AddRule takes as its category.
    std::int64_t AddCategory(const std::string& name, std::optional<int> action)
    {
        dataset::Record row = categories_.NewRecord();
        row.Set("NameCategory", name);
        if (action)
            row.Set("idAction", *action);
        return Posted(categories_, categories_.Append(std::move(row)));
    }
    // The field list is stored as given, without a check, so tests can write a malformed one such
    // as "From,x".
    std::int64_t AddRule(std::int64_t category, const std::string& fields, int op, const std::string& content,
                         bool caseMatch = false)
    {
        dataset::Record row = rules_.NewRecord();
        row.Set("idFilter", category);
        row.Set("Fields", fields);
        row.Set("idRule", op);
        row.Set("Content", content);
        row.Set("CaseMatch", caseMatch);
        return Posted(rules_, rules_.Append(std::move(row)));
    }
    void AddFriend(const std::string& name) { AddName(friends_, name); }
    void AddBlackListed(const std::string& name) { AddName(blackList_, name); }

    dataset::Table& categories() { return categories_; }
    dataset::Table& rules() { return rules_; }

private:
    // A row can be accepted while saving its file fails, so both results are checked. The id is
    // read back from the table at the posted row.
    static std::int64_t Posted(dataset::Table& table, const dataset::PostResult& posted)
    {
        EXPECT_TRUE(posted) << posted.message;
        EXPECT_EQ(posted.save_error, "");
        return table.Field(posted.row, "id").AsInteger();
    }
    static void AddName(dataset::Table& table, const std::string& name)
    {
        dataset::Record row = table.NewRecord();
        row.Set("name", name);
        Posted(table, table.Append(std::move(row)));
    }

    dataset::Table categories_, rules_, friends_, blackList_;
};

} // namespace postkeep::testing
