// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The identity chooser: the user picks an identity and types its password,
// or creates a new identity. Modal result OK: the current row of
// cdsIdentities is the identity to log in. Cancel: the user left, or typed a
// wrong password a fourth time. The engine's Login action shows it (the
// program ends on Cancel), and so does DeleteIdentity.
#pragma once

#include "platform/ui/form.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ntg {

class DataModule;
class FormTranslator;
class PasswordDlg;

class IdentitiesForm : public ui::Form {
public:
    // `passwordDlg` asks for the name and password of a new identity. The
    // engine creates the chooser with its data module as owner
    // (ui::Ownership::Node("DM")).
    IdentitiesForm(DataModule& dm, PasswordDlg& passwordDlg, QObject* owner = nullptr, QWidget* parent = nullptr);
    ~IdentitiesForm() override;

    // Wrong passwords since the form was shown.
    int WrongPasswordCount() const { return wrongPasswordCount_; }

protected:
    // Lists the identities (the last default one selected) and counts wrong
    // passwords from 0 again.
    void OnShow() override;

private:
    // The chosen entry's identity becomes the current row.
    void IdentitiesComboBoxChange();
    // Right password: OK. Wrong: an "Invalid password" box, three times; the
    // fourth wrong one cancels without a word.
    void OkButtonClick();
    // A new identity from the password dialog, logged in without a question.
    void NewButtonClick();

    DataModule& dm_;
    PasswordDlg& passwordDlg_;
    QComboBox* identities_;
    QLineEdit* password_;
    QPushButton* okButton_;
    FormTranslator* translator_;
    int subscription_ = 0;
    int wrongPasswordCount_ = 0;
};

} // namespace ntg
