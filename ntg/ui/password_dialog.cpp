#include "ntg/ui/password_dialog.h"

#include "ntg/ui/translation.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/messages.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace ntg {

PasswordDlg::PasswordDlg(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Password Dialog"));
    SetPosition(ui::Position::ScreenCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    name_ = new ui::LabeledEdit(QStringLiteral("Name"), QStringLiteral("Name:"), this);
    password_ = new ui::LabeledEdit(QStringLiteral("Password"), QStringLiteral("Password:"), this);
    password_->SetMasked(true);
    rePassword_ = new ui::LabeledEdit(QStringLiteral("RePassword"), QStringLiteral("Repeat password:"), this);
    rePassword_->SetMasked(true);
    for (ui::LabeledEdit* edit : {name_, password_, rePassword_}) {
        edit->setMinimumWidth(240);
        layout->addWidget(edit);
    }
    layout->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    SetDefaultButton(ok);
    connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    SetModalResult(cancel, ui::ModalResult::Cancel);
    SetCancelButton(cancel);

    translator_ = new FormTranslator(this);
    Loaded();
}

void PasswordDlg::SetValues(const std::string& name, const std::string& password)
{
    name_->SetText(QString::fromStdString(name));
    password_->SetText(QString::fromStdString(password));
    rePassword_->SetText(QString::fromStdString(password));
}

std::string PasswordDlg::Name() const
{
    return name_->Text().toStdString();
}

std::string PasswordDlg::Password() const
{
    return password_->Text().toStdString();
}

std::optional<std::string> PasswordDlg::AskPassword(const std::string& name)
{
    SetValues(name, "");
    QLineEdit* const nameEdit = name_->Edit();
    const QPalette editable = nameEdit->palette();
    // Read-only, and looking it: the window's colour behind the text.
    QPalette fixed = editable;
    fixed.setColor(QPalette::Base, fixed.color(QPalette::Window));
    nameEdit->setPalette(fixed);
    nameEdit->setReadOnly(true);
    rePassword_->hide();
    password_->Edit()->setFocus();
    asking_ = true;
    const bool answered = ShowModal() == ui::ModalResult::Ok;
    asking_ = false;
    std::optional<std::string> password;
    if (answered)
        password = Password();
    // The next user of the dialog finds no password of this one.
    password_->SetText(QString());
    rePassword_->SetText(QString());
    rePassword_->show();
    nameEdit->setReadOnly(false);
    nameEdit->setPalette(editable);
    return password;
}

void PasswordDlg::OKBtnClick()
{
    if (asking_) {
        CloseModal(ui::ModalResult::Ok);
        return;
    }
    if (name_->Text().isEmpty()) {
        ui::Messages().Show(ui::MessageKind::Error, QString(),
                            translator_->Text("Please_type_in_username", "Please type in username"), this);
        return;
    }
    if (password_->Text() != rePassword_->Text()) {
        ui::Messages().Show(ui::MessageKind::Error, QString(),
                            translator_->Text("Passwords_differ", "Passwords differ!"), this);
        return;
    }
    CloseModal(ui::ModalResult::Ok);
}

} // namespace ntg
