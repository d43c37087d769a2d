// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The name-and-password dialog, one instance for the whole run: for a new
// identity, for an account's SMTP log-in and in the account wizard. It keeps
// the texts of its last use until the next SetValues. AskPassword uses it to
// ask for the password of a known name.
#pragma once

#include "platform/ui/form.h"

#include <optional>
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

    // Asks for the password of `name` (modal): Name shows it read-only and
    // RePassword is hidden. The typed password, or nullopt when cancelled.
    // The dialog then takes its usual form again, with both passwords empty.
    std::optional<std::string> AskPassword(const std::string& name);

private:
    // An empty name and two different passwords are refused with a message
    // (a question for a known name checks neither).
    void OKBtnClick();

    ui::LabeledEdit* name_;
    ui::LabeledEdit* password_;
    ui::LabeledEdit* rePassword_;
    FormTranslator* translator_;
    bool asking_ = false;
};

} // namespace ntg
