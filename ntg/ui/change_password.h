// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The dialog in which the logged-in identity types a new password twice. The
// engine's ChangePassword action shows it and stores Password() when the
// answer is OK.
#pragma once

#include "platform/ui/form.h"

#include <string>

namespace ui {
class LabeledEdit;
}

namespace ntg {

class FormTranslator;

class frmChangePassword : public ui::Form {
public:
    explicit frmChangePassword(QObject* owner = nullptr, QWidget* parent = nullptr);

    // The new password (Password1).
    std::string Password() const;

protected:
    // Both edits start empty at every showing.
    void OnShow() override;

private:
    void btnOKClick();

    ui::LabeledEdit* password1_;
    ui::LabeledEdit* password2_;
    FormTranslator* translator_;
};

} // namespace ntg
