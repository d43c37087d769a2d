// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The add-to-filter dialog ("AddToFilterForm"): turns the sender, the subject
// and addresses of an in-box message's header into "Contains" rules of a
// chosen filter category. The engine's "Add to filter" action opens it with
// the current message's header (ActionWindowsQt::AddToFilter).
#pragma once

#include "ntg/ui/add_to_filter_values.h"
#include "platform/ui/form.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ntg {

class TCheckedComboBox;
class TFilterDM;

class TAddToFilterForm : public ui::Form {
public:
    // `filters` must outlive the dialog.
    explicit TAddToFilterForm(TFilterDM& filters, QObject* owner = nullptr, QWidget* parent = nullptr);

    // The message's header (decoded lines joined by CR LF); set before showing.
    void SetHeaderText(std::string header) { headerText_ = std::move(header); }
    const std::string& HeaderText() const { return headerText_; }

protected:
    // Lists the categories and offers the header's values.
    void OnShow() override;
    // Enter, exit and click of the value edits and the category list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "Add to filter" is enabled when a category is chosen and there is a rule to add.
    void FromCheckClick();
    // Appends the rules to the chosen category, marks the engine's rules for
    // compiling again and closes the dialog.
    void btnAddToFilterClick();
    AddToFilterChoice Choice() const;

    TFilterDM& filters_;
    std::string headerText_;
    QCheckBox* fromCheck_;
    QLineEdit* fromValue_;
    QCheckBox* subjectCheck_;
    QLineEdit* subjectValue_;
    TCheckedComboBox* toValue_;
    TCheckedComboBox* ccValue_;
    QComboBox* categoryName_;
    QPushButton* btnAddToFilter_;
};

} // namespace ntg
