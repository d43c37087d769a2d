#include "ntg/ui/change_password.h"

#include "ntg/ui/translation.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/messages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ntg {

frmChangePassword::frmChangePassword(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(QStringLiteral("Change password"));
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    password1_ = new ui::LabeledEdit(QStringLiteral("Password1"), QStringLiteral("Password:"), this);
    password2_ = new ui::LabeledEdit(QStringLiteral("Password2"), QStringLiteral("Repeat password:"), this);
    for (ui::LabeledEdit* edit : {password1_, password2_}) {
        edit->SetMasked(true);
        edit->setMinimumWidth(240);
        layout->addWidget(edit);
    }
    layout->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    SetDefaultButton(ok);
    connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
    SetModalResult(cancel, ui::ModalResult::Cancel);
    SetCancelButton(cancel);

    translator_ = new FormTranslator(this);
    Loaded();
}

std::string frmChangePassword::Password() const
{
    return password1_->Text().toStdString();
}

void frmChangePassword::OnShow()
{
    password1_->SetText(QString());
    password2_->SetText(QString());
    password1_->setFocus();
}

void frmChangePassword::btnOKClick()
{
    if (password1_->Text() == password2_->Text()) {
        CloseModal(ui::ModalResult::Ok);
        return;
    }
    ui::Messages().Show(ui::MessageKind::Error, QString(), translator_->Text("Passwords_differ", "Passwords differ!"),
                        this);
}

} // namespace ntg
