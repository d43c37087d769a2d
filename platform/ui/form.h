// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// Forms: dialogs (Form, over QDialog) and main windows (MainForm, over
// QMainWindow) with the life the windows of the programs expect.
//
// Construction. A form's constructor builds its controls, gives them object
// names (the names the translator's keys use), creates its components (the
// translator among them) and then calls Loaded(); what follows in the
// constructor is the form's create logic. Loaded() lists the named controls in
// the owner registry and then runs Loaded() of every Loadable the form owns,
// so a form's texts are translated before its create logic runs.
//
// Closing. There is one road for every way of closing: CloseModal(result), a
// button with a modal result, Escape (when the form has a cancel button), the
// window's close button, QWidget::close(), accept(), reject() and done() all
// run OnClose(allow), which may refuse; then the form hides, and OnHide() runs.
//
// Showing. OnShow() runs at every showing; OnFirstActivate() once, at the
// first activation of the window.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

class QAbstractButton;
class QPushButton;

namespace ui {

// The modal results. ShowModal() passes any other value through, so a form
// may close with its own (4 for "Add as new", say).
namespace ModalResult {
inline constexpr int None = 0;
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace ModalResult

// A component whose set-up completes once its form is built (a translator).
class Loadable {
public:
    virtual ~Loadable() = default;
    virtual void Loaded() = 0;
};

// Where a form appears at its first showing.
enum class Position { Default, ScreenCenter, MainFormCenter };

// The handlers of a window's life, shared by Form and MainForm.
class FormEvents {
public:
    virtual ~FormEvents() = default;

protected:
    // May set `allow` to false to keep the form open.
    virtual void OnClose(bool& allow) { (void)allow; }
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void OnFirstActivate() {}

    // Lists the form's named controls under it (Ownership::Adopt), then runs
    // Loaded() of each Loadable it owns, in creation order.
    void LoadComponents(QWidget* form);
    bool TakeFirstActivation();

private:
    bool activated_ = false;
};

class Form : public QDialog, public FormEvents {
    Q_OBJECT
public:
    // `owner` owns the form in the registry (nullptr: the application);
    // `parent` is its Qt parent, over which it stays.
    explicit Form(QObject* owner = nullptr, QWidget* parent = nullptr);

    // Shows the form modally and returns the result it closed with.
    int ShowModal();
    // Closes the form with `result` unless OnClose refuses; true when closed.
    bool CloseModal(int result);
    // Clicking the button closes the form with `result`, after the button's
    // handlers that were connected before this call.
    void SetModalResult(QAbstractButton* button, int result);
    // The button that Enter presses.
    void SetDefaultButton(QPushButton* button);
    // The button that Escape presses; without one, Escape does nothing.
    void SetCancelButton(QAbstractButton* button);
    void SetPosition(Position position) { position_ = position; }

    void done(int result) override;

protected:
    // Call at the end of the constructor, before the create logic.
    virtual void Loaded() { LoadComponents(this); }

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool closing_ = false; // the road is hiding the form
    bool placed_ = false;
    Position position_ = Position::Default;
    QPointer<QAbstractButton> cancelButton_;
};

class MainForm : public QMainWindow, public FormEvents {
    Q_OBJECT
public:
    // The first main form made while none lives becomes the application's main window.
    explicit MainForm(QObject* owner = nullptr, QWidget* parent = nullptr);

    // The application's main window; nullptr when there is none.
    static MainForm* Main();

protected:
    virtual void Loaded() { LoadComponents(this); }

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace ui
