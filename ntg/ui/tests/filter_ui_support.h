// The filter windows' tests share a real filter data module in a fresh data
// folder, with the real dialogs and the message service as its prompter.
#pragma once

#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/filter/filter_engine.h"
#include "ntg/engine/filter/tests/filter_test_support.h"
#include "ntg/ui/filter_dialogs.h"
#include "ntg/ui/message_prompter.h"
#include "ntg/ui/translation.h"
#include "platform/ui/testing/qt_test.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ntg::filteruitest {

using filtertest::AddCategory;
using filtertest::AddRule;

class FilterRig {
public:
    FilterRig()
    {
        std::ofstream(folder / "language.ini") << "[Config]\nLanguage=English\n";
        SetLanguageFolders(folder.path());
        FilterDataOptions options;
        options.folder = folder.path();
        options.dialogs = &dialogs;
        options.prompter = &prompter;
        options.stopped = [this] { return stopped; };
        dm = std::make_unique<TFilterDM>(options);
    }

    // The rules of a category as "Fields|idRule|Content|CaseMatch", in table order.
    std::vector<std::string> RulesOf(const dataset::Table& rules, std::int64_t category) const
    {
        std::vector<std::string> found;
        for (const dataset::RowId row : rules.AllRows())
            if (rules.Field(row, "idFilter").AsInteger() == category)
                found.push_back(rules.Field(row, "Fields").AsText() + "|" + rules.Field(row, "idRule").AsText() + "|" +
                                rules.Field(row, "Content").AsText() + "|" + rules.Field(row, "CaseMatch").AsText());
        return found;
    }
    std::vector<std::string> RulesOf(std::int64_t category) const { return RulesOf(dm->cdsExpr, category); }

    bool stopped = true; // the engine's idle flag
    filtertest::TempFolder folder;
    QtFilterDialogs dialogs;
    MessagePrompter prompter;
    std::unique_ptr<TFilterDM> dm;
};

} // namespace ntg::filteruitest
