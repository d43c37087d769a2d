// The account editor `AccountForm` ("Account Editor"), the password dialog
// `SetPasswordForm` and the folder dialog with its "New Folder" button.
#pragma once

#include "platform/ui/form.h"
#include "postkeep/ui/account_rules.h"

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace ntg {
class FormTranslator;
}

namespace postkeep {

class PostkeepApp;

class TSetPasswordForm : public ui::Form {
    Q_OBJECT
public:
    explicit TSetPasswordForm(QObject* owner = nullptr, QWidget* parent = nullptr);
    // The password typed twice alike; valid after "OK".
    std::string Password() const;

private:
    void OkClick();

    QLineEdit* password_;
    QLineEdit* confirm_;
    ntg::FormTranslator* translator_;
};

// The system's folder dialog with a "New Folder" button, starting at the
// desktop; the chosen (or new) folder, nullopt when cancelled.
std::optional<std::string> BrowseForFolder(QWidget* owner);

class TAccountForm : public ui::Form {
    Q_OBJECT
public:
    TAccountForm(PostkeepApp& app, QObject* owner = nullptr, QWidget* parent = nullptr);

    // Shows the editor for a new user, or for the user of that login; the modal result.
    int EditNew();
    int EditUser(const std::string& login);

    // The rows of the accounts list as texts.
    std::vector<AccountRow> Rows() const;

private:
    void FullNameEdited();
    void RowSelected();
    AccountRow FieldsAsRow() const;
    void SetRow(int index, const AccountRow& row);
    void UpdateButtons();
    void OkClick();
    bool Refuse(std::string_view key, std::string_view text);

    PostkeepApp& app_;
    bool newMode_ = true;
    std::string editedLogin_;
    std::string password_;
    QTabWidget* pages_;
    QLineEdit* fullName_;
    QLineEdit* mailBox_;
    QLineEdit* messageDir_;
    QCheckBox* saveSpam_;
    QTreeWidget* accounts_;
    QCheckBox* enableThis_;
    QLineEdit* server_;
    QLineEdit* serverPort_;
    QLineEdit* login_;
    QLineEdit* accountPassword_;
    QComboBox* connection_;
    QLineEdit* maxSize_;
    QPushButton* remove_;
    QPushButton* apply_;
    ntg::FormTranslator* translator_;
};

} // namespace postkeep
