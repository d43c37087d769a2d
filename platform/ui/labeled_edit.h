// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// A one-line edit with its label above it. The label is a component of the
// edit (object name "SubLabel", owned by the edit), so its translation key is
// "<Form>.<Edit>.SubLabel.Caption".
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace ui {

class LabeledEdit : public QWidget {
    Q_OBJECT
public:
    LabeledEdit(const QString& name, const QString& label, QWidget* parent = nullptr);

    QLabel* EditLabel() const { return label_; }
    QLineEdit* Edit() const { return edit_; }

    QString Text() const { return edit_->text(); }
    void SetText(const QString& text) { edit_->setText(text); }
    // Shows "*" for every character typed (MaskEdit).
    void SetMasked(bool masked);

private:
    QLabel* label_;
    QLineEdit* edit_;
};

// Shows "*" for every character of a password edit, whatever the style's own mask.
void MaskEdit(QLineEdit* edit, bool masked = true);

} // namespace ui
