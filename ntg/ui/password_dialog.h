// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The name-and-password dialog, one instance for the whole run: for a new
// identity, for an account's SMTP log-in and in the account wizard. It keeps
// the texts of its last use until the next SetValues.
#pragma once

#include "platform/ui/form.h"

#include <string>

class QPushButton;

namespace ui {
class LabeledEdit;
}

namespace ntg {

class FormTranslator;

class PasswordDlg : public ui::Form {
public:
    explicit PasswordDlg(QObject* owner = nullptr, QWidget* parent = nullptr);

    // The name goes into Name, the password into Password and RePassword.
    void SetValues(const std::string& name, const std::string& password);
    // What was typed (read them after ShowModal answered OK).
    std::string Name() const;
    std::string Password() const;

private:
    // An empty name and two different passwords are refused with a message.
    void OKBtnClick();

    ui::LabeledEdit* name_;
    ui::LabeledEdit* password_;
    ui::LabeledEdit* rePassword_;
    FormTranslator* translator_;
};

} // namespace ntg
