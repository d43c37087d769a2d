// The pages' tests share this: the engine with its actions over a real data
// module in a temporary data folder, the real action windows, the window
// actions of the engine's commands, and status views that ask the pages for
// their marks as the main window does.
#pragma once

#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/ui/action_windows_qt.h"
#include "ntg/ui/command_actions.h"
#include "ntg/ui/delbox_frame.h"
#include "ntg/ui/inbox_frame.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/translation.h"
#include "platform/dataset/table.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace frametest {

// Forwards the engine's questions about marks and tabs to whichever pages a test has created. A
// page that was not set, or is already destroyed, counts as having no marks, and requests to it do
// nothing.
class PageViews : public ntg::MemoryStatusViews {
public:
    // Tests assign these themselves; FramesRig leaves them null. A QPointer turns null when its
    // widget is deleted, so a page may go before the rig does.
    QPointer<ntg::InboxFrame> inbox;
    QPointer<ntg::DelboxFrame> delbox;

    int SelectedCount(ntg::MessageBox box) const override
    {
        const ntg::MessageBoxFrame* page = Page(box);
        return page ? page->SelectedCount() : 0;
    }
    void ClearSelection(ntg::MessageBox box) override
    {
        if (ntg::MessageBoxFrame* page = Page(box))
            page->ClearSelection();
    }
    void RebuildAccountTabs() override
    {
        if (inbox)
            inbox->BuildAccountTabs();
    }

private:
    ntg::MessageBoxFrame* Page(ntg::MessageBox box) const
    {
        // Any box other than InBox leads to the delbox page. The cast gives both branches a common
        // base pointer type, without which the conditional would not compile.
        return box == ntg::MessageBox::InBox ? static_cast<ntg::MessageBoxFrame*>(inbox.data()) : delbox.data();
    }
};

class FramesRig {
public:
    // `language` lines go into the English language file (none: no file).
    explicit FramesRig(const std::string& language = {})
    {
        // The language files are written before SetLanguageFolders is called, and the windows and
        // actions are created only after that.
        std::ofstream(rig.folder.path() / "language.ini") << "[Config]\nLanguage=English\n";
        if (!language.empty())
            std::ofstream(rig.folder.path() / "English.lng") << "[English]\n" << language;
        ntg::SetLanguageFolders(rig.folder.path());
        windows = std::make_unique<ntg::ActionWindowsQt>(*rig.dm, *rig.filters, passwordDlg);
        // Takes references to members of this rig and to *windows, so the windows have to be
        // created first and the rig must outlive the actions.
        ntg::ActionEnvironment env{*rig.dm,    *rig.filters, *rig.jobs,    rig.settings, *rig.translator,
                                   rig.dialer, rig.host,     views,        rig.prompter, rig.clock,
                                   *windows};
        actions = std::make_unique<ntg::EngineActions>(std::move(env));
        dmActions = ntg::CommandActions(&dmOwner, actions->Commands());
    }

    // The order of the members matters: destruction runs backwards, so dmOwner goes before the
    // actions, and the actions before the windows, views and rig they were built over.
    ntg::jobtest::JobRig rig;
    PageViews views;
    ntg::PasswordDlg passwordDlg;
    std::unique_ptr<ntg::ActionWindowsQt> windows;
    std::unique_ptr<ntg::EngineActions> actions;
    QObject dmOwner;
    std::vector<ui::Action*> dmActions;
};

// A message row as a check appends it.
inline dataset::RowId AddMessage(dataset::Table& box, const std::string& from, const std::string& subject,
                                 std::int64_t account = 1, std::int64_t action = 0)
{
    dataset::Record row = box.NewRecord();
    row.Set("from", from);
    row.Set("to", "me@example.org");
    row.Set("subject", subject);
    // Several values derive from the subject's length, so rows differ predictably. "Offer" has 5
    // characters: size 1005, date 5 hours after the base time, message number 5 and no attachment,
    // as 5 is odd. Subjects of equal length share all of these.
    row.Set("size", static_cast<std::int64_t>(1000 + subject.size()));
    row.Set("organization", "Org " + subject);
    row.Set("date", dataset::DateTime(std::chrono::seconds(1'700'000'000 + 3600 * static_cast<int>(subject.size()))));
    row.Set("header", "From: " + from + "\r\nSubject: " + subject + "\r\n");
    row.Set("attachment", subject.size() % 2 == 0);
    row.Set("idaccount", account);
    row.Set("messagenum", static_cast<std::int64_t>(subject.size()));
    // Only a table with this field takes the action and its reason; for other tables the action
    // argument is ignored.
    if (box.HasField("Prichina")) {
        row.Set("idaction", action);
        row.Set("Prichina", "Rule " + subject);
    }
    // A refused row throws, so a caller never goes on with a row id that was not stored.
    const dataset::PostResult posted = box.Append(std::move(row));
    if (!posted)
        throw std::runtime_error("message refused: " + posted.message);
    return posted.row;
}

} // namespace frametest
