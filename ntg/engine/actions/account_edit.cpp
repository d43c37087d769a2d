/*
 * Keeps a copy of one account row outside the table while it is edited. Edit or Insert fills the
 * copy, SetField changes it, and Post writes it back or Cancel drops it; each change is reported
 * to the subscribers.
 */
#include "ntg/engine/actions/account_edit.h"

#include "ntg/engine/records/data_module.h"

#include <stdexcept>

namespace ntg {

bool AccountEdit::Edit() {
    if (Pending()) return true;
    const auto current = dm_.cdsAccounts.Current();
    if (!current) return false;
    row_ = dm_.cdsAccounts.Get(*current);
    if (!row_) return false;
    edited_ = current;
    state_ = State::Edit;
    Changed();
    return true;
}

void AccountEdit::Insert() {
    row_ = dm_.cdsAccounts.NewRecord();
    edited_.reset();
    state_ = State::Insert;
    Changed();
}

dataset::Record& AccountEdit::Row() {
    if (!row_) throw std::logic_error("no account row is being edited");
    return *row_;
}

bool AccountEdit::SetField(std::string_view field, dataset::Value value) {
    // Starting from Browse, listeners are told twice: once by Edit and once for the new value.
    if (!Edit()) return false;
    row_->Set(field, std::move(value));
    Changed();
    return true;
}

dataset::PostResult AccountEdit::Post() {
    if (!Pending()) return {};
    dataset::PostResult result = edited_ ? dm_.cdsAccounts.Update(*edited_, *row_) : dm_.cdsAccounts.Append(*row_);
    // A refused row stays pending, so the user's input is kept and can be corrected and posted
    // again.
    if (result.outcome != dataset::PostResult::Outcome::Refused) Cancel();
    return result;
}

void AccountEdit::Cancel() {
    if (!Pending()) return;
    state_ = State::Browse;
    row_.reset();
    edited_.reset();
    Changed();
}

int AccountEdit::Subscribe(std::function<void()> listener) {
    const int token = nextToken_++;
    listeners_.emplace_back(token, std::make_shared<std::function<void()>>(std::move(listener)));
    return token;
}

void AccountEdit::Unsubscribe(int token) {
    std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

void AccountEdit::Changed() {
    // Iterates over a copy, so a listener may subscribe or unsubscribe during the round. One
    // removed meanwhile is still called this once.
    const auto listeners = listeners_;
    for (const auto& entry : listeners) (*entry.second)();
}

} // namespace ntg
