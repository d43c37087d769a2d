// The account row that the settings window's account page or the account
// wizard is editing and has not stored yet. The account table itself only
// holds stored rows; this is the one pending row beside it, with the state
// the Apply and Test commands follow: Apply while a row is pending, Test
// while none is (the test reaches the stored account). While a row is
// pending the timer starts no job.
#pragma once

#include "platform/dataset/table.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ntg {

class DataModule;

class AccountEdit {
public:
    enum class State { Browse, Edit, Insert };

    explicit AccountEdit(DataModule& dm) : dm_(dm) {}
    AccountEdit(const AccountEdit&) = delete;
    AccountEdit& operator=(const AccountEdit&) = delete;

    State GetState() const { return state_; }
    bool Pending() const { return state_ != State::Browse; }
    // The stored row being edited; none in Browse and Insert.
    std::optional<dataset::RowId> EditedRow() const { return edited_; }

    // Browse: starts editing the current account (false when there is none).
    // Edit and Insert: keeps the pending row.
    bool Edit();
    // Drops a pending row and starts a new account with the table's defaults
    // (the current identity, "POP3", "Login", port 110).
    void Insert();
    // The pending row; throws std::logic_error in Browse.
    dataset::Record& Row();
    // Sets a field of the pending row, first starting an edit of the current
    // account in Browse. False when there is nothing to edit.
    bool SetField(std::string_view field, dataset::Value value);
    // Stores the pending row through the table and its hooks. Posted and
    // Discarded end the edit; Refused keeps the row pending (the message, when
    // not empty, says why). In Browse there is nothing to store: Posted.
    dataset::PostResult Post();
    // Drops the pending row.
    void Cancel();

    // Called after every change of the state or of the pending row.
    int Subscribe(std::function<void()> listener);
    void Unsubscribe(int token);

private:
    void Changed();

    DataModule& dm_;
    State state_ = State::Browse;
    std::optional<dataset::Record> row_;
    std::optional<dataset::RowId> edited_;
    std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>> listeners_;
    int nextToken_ = 1;
};

} // namespace ntg
