/*
 * Gives dialogs and main windows the same show, hide, activate and close handlers. In Form,
 * done(), the close event and the modal buttons all meet in CloseModal, which asks OnClose and
 * then calls QDialog::done with closing_ set, so that nested calls pass without a second question.
 * MainForm has no modal result, so its close event asks OnClose directly. The main window sits in
 * one shared QPointer, which Form reads to centre itself.
 */
#include "platform/ui/form.h"

#include "platform/ui/ownership.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace ui {

namespace {

QPointer<MainForm>& mainForm()
{
    static QPointer<MainForm> main;
    return main;
}

// Centres `window` (its frame) on `area`.
void CenterOn(QWidget* window, const QRect& area)
{
    // The frame includes the title bar, as move() expects for a window. A 400 by 300 frame on a
    // 1920 by 1040 area at 0,0 goes to 760,370.
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

} // namespace

void FormEvents::LoadComponents(QWidget* form)
{
    Ownership::Adopt(form);
    for (QObject* owned : Ownership::Owned(form))
        if (auto* loadable = dynamic_cast<Loadable*>(owned))
            loadable->Loaded();
}

bool FormEvents::TakeFirstActivation()
{
    if (activated_)
        return false;
    activated_ = true;
    return true;
}

// --- Form -------------------------------------------------------------------

Form::Form(QObject* owner, QWidget* parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Ownership::Own(owner, this);
}

int Form::ShowModal()
{
    setResult(ModalResult::None);
    return exec();
}

bool Form::CloseModal(int result)
{
    if (closing_)
        return false;
    bool allow = true;
    OnClose(allow);
    if (!allow)
        return false;
    // Set only once OnClose has agreed. QDialog::done can cause further close events or done()
    // calls, and the flag keeps them from asking again.
    closing_ = true;
    QDialog::done(result); // hides the form (OnHide) and ends a modal loop
    closing_ = false;
    return true;
}

void Form::done(int result)
{
    if (closing_)
        QDialog::done(result);
    else
        CloseModal(result);
}

void Form::SetModalResult(QAbstractButton* button, int result)
{
    connect(button, &QAbstractButton::clicked, this, [this, result] { CloseModal(result); });
}

void Form::SetDefaultButton(QPushButton* button)
{
    button->setDefault(true);
}

void Form::SetCancelButton(QAbstractButton* button)
{
    cancelButton_ = button;
}

bool Form::event(QEvent* event)
{
    // The type is tested first, because TakeFirstActivation uses up its one true answer when
    // called.
    if (event->type() == QEvent::WindowActivate && TakeFirstActivation())
        OnFirstActivate();
    return QDialog::event(event);
}

void Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // a window coming back from the task bar is not shown anew
    // Only the first showing places the form, so a form shown again is not centred anew.
    if (!placed_) {
        placed_ = true;
        MainForm* main = MainForm::Main();
        // Without a visible main window, MainFormCenter falls through to the middle of the
        // screen's free area.
        if (position_ == Position::MainFormCenter && main && main != window() && main->isVisible())
            CenterOn(this, main->frameGeometry());
        else if (position_ != Position::Default && screen())
            CenterOn(this, screen()->availableGeometry());
    }
    OnShow();
}

void Form::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        OnHide();
}

void Form::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    // The event itself is refused because CloseModal does the hiding, and only if OnClose allows
    // it.
    event->ignore();
    CloseModal(ModalResult::Cancel);
}

void Form::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the form on Escape. The key is consumed here even when no cancel button
    // can be clicked, so such a form stays open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancelButton_ && cancelButton_->isEnabled() && cancelButton_->isVisible())
            cancelButton_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event); // Enter presses the default button
}

// --- MainForm ---------------------------------------------------------------

MainForm::MainForm(QObject* owner, QWidget* parent) : QMainWindow(parent)
{
    Ownership::Own(owner, this);
    // The QPointer turns null when the main window is destroyed, so a main form made later can
    // take its place.
    if (!mainForm())
        mainForm() = this;
}

MainForm* MainForm::Main()
{
    return mainForm();
}

bool MainForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && TakeFirstActivation())
        OnFirstActivate();
    return QMainWindow::event(event);
}

void MainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        OnShow();
}

void MainForm::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        OnHide();
}

void MainForm::closeEvent(QCloseEvent* event)
{
    bool allow = true;
    OnClose(allow);
    if (!allow) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event); // accepts: the window hides (OnHide)
}

} // namespace ui
