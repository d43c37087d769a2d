// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The friends page (FriendsFrame) and the black-list page (BlackListFrame):
// one design on two tables, cdsFriends and cdsBlackList. The user edits the
// entries in place in the grid (the table writes its file after every post
// and refuses a blank name); Add and Remove are the engine's commands; the
// pop-up menu copies the picked rows to the clipboard or a file and appends
// rows from the clipboard or a file, one per line.
//
// Keys: Delete removes the current entry without asking, but only while no
// cell is being edited (in the editor it deletes a character); Ctrl+Delete is
// the grid's own deletion, which asks first.
#pragma once

#include "platform/ui/form.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace dataset {
class Table;
}

namespace ui {
class Action;
class DbGrid;
}

namespace ntg {

class DataModule;
enum class ListPage;

class ListFrame : public QWidget, public ui::FormEvents {
    Q_OBJECT
public:
    ~ListFrame() override;

    // The live page of that list; nullptr when there is none.
    static ListFrame* Of(ListPage page);

    // Add (DM.AddFriends, DM.AddBlackList): a new entry in the grid, its name
    // in the editor; it is stored when the user posts it.
    void EditNewRow();

    // The pop-up menu's commands.
    void CopyRows();   // Copy1: the picked rows, in row order, to the clipboard
    void PasteRows();  // Past1: one row per line of the clipboard's text
    void ExportRows(); // Export1: the picked rows to a text file
    void ImportRows(); // Import1: one row per line of a text file

    ui::DbGrid* Grid() const { return grid_; }
    dataset::Table& List() const { return list_; }

protected:
    // `dmActions` as for the in-box page; the page uses the list's Add and
    // Remove of them. Registers under `owner` (nullptr: the application).
    ListFrame(ListPage page, DataModule& dm, const std::vector<ui::Action*>& dmActions, QObject* owner,
              QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Appends the lines' rows up to the first the table refuses, whose reason is shown.
    void ImportLines(const std::vector<std::string>& lines);
    void ShowError(const std::string& text);

    dataset::Table& list_;
    ui::DbGrid* grid_ = nullptr;
    ui::Action* remove_ = nullptr;
};

class FriendsFrame : public ListFrame {
    Q_OBJECT
public:
    FriendsFrame(DataModule& dm, const std::vector<ui::Action*>& dmActions, QObject* owner = nullptr,
                 QWidget* parent = nullptr);
};

class BlackListFrame : public ListFrame {
    Q_OBJECT
public:
    BlackListFrame(DataModule& dm, const std::vector<ui::Action*>& dmActions, QObject* owner = nullptr,
                   QWidget* parent = nullptr);
};

} // namespace ntg
