/*
 * Stacks a label over a line edit and ties them into one control. The label's shortcut and the
 * wrapper's own focus both lead to the edit, so callers can focus the wrapper itself.
 */
#include "platform/ui/labeled_edit.h"

#include "platform/ui/ownership.h"

#include <QVBoxLayout>

namespace ui {

LabeledEdit::LabeledEdit(const QString& name, const QString& label, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)), edit_(new QLineEdit(this))
{
    setObjectName(name);
    label_->setObjectName(QStringLiteral("SubLabel"));
    label_->setBuddy(edit_);
    Ownership::Own(this, label_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    setFocusProxy(edit_);
}

void LabeledEdit::SetMasked(bool masked)
{
    MaskEdit(edit_, masked);
}

void MaskEdit(QLineEdit* edit, bool masked)
{
    edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // 42 is the character code of "*". Unmasking clears the edit's whole style sheet, including
    // rules set elsewhere.
    edit->setStyleSheet(masked ? QStringLiteral("QLineEdit { lineedit-password-character: 42; }") : QString());
}

} // namespace ui
