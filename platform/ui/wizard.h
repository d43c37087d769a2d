// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// A wizard control: a stack of named pages under a header (the page's title
// and subtitle) with Back, Next, Cancel and Finish buttons below. Unlike
// QWizard it decides nothing by itself: each page carries its own sets of
// enabled and visible buttons and a page-enabled flag, which the program sets;
// Next and Back move to the next and previous enabled page.
//
// A button press first runs the current page's hook for it, which may keep
// the page (`stay`); only then does the wizard move (Next, Back) or report
// the end (Cancelled, Finished). Entering a page runs its Enter hook.
//
// The header and the buttons have no object names: a form's translation walk
// does not reach them, so the program sets their texts itself.
#pragma once

#include <QFlags>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace ui {

enum class WizardButton : unsigned {
    Back = 1u << 0,
    Next = 1u << 1,
    Cancel = 1u << 2,
    Finish = 1u << 3,
};
Q_DECLARE_FLAGS(WizardButtons, WizardButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(WizardButtons)

class Wizard;

class WizardPage : public QWidget {
    Q_OBJECT
public:
    // A new page shows Back, Next and Cancel, all enabled.
    WizardPage(const QString& name, Wizard* wizard);

    QString Title() const { return title_; }
    QString Subtitle() const { return subtitle_; }
    void SetTitle(const QString& title);
    void SetSubtitle(const QString& subtitle);

    WizardButtons EnabledButtons() const { return enabled_; }
    WizardButtons VisibleButtons() const { return visible_; }
    void SetEnabledButtons(WizardButtons buttons);
    void SetVisibleButtons(WizardButtons buttons);

    // A disabled page is passed over by Next and Back (it can still be shown by code).
    bool PageEnabled() const { return pageEnabled_; }
    void SetPageEnabled(bool enabled) { pageEnabled_ = enabled; }

    // After the page became the current one.
    std::function<void()> Enter;
    // Before the wizard acts on a button; setting `stay` keeps the page (and the wizard open).
    std::function<void(bool& stay)> NextClick;
    std::function<void(bool& stay)> BackClick;
    std::function<void(bool& stay)> CancelClick;
    std::function<void(bool& stay)> FinishClick;

private:
    Wizard* wizard_;
    QString title_;
    QString subtitle_;
    WizardButtons enabled_ = WizardButton::Back | WizardButton::Next | WizardButton::Cancel;
    WizardButtons visible_ = WizardButton::Back | WizardButton::Next | WizardButton::Cancel;
    bool pageEnabled_ = true;
};

class Wizard : public QWidget {
    Q_OBJECT
public:
    explicit Wizard(QWidget* parent = nullptr);

    // Appends a page; the first page added becomes the current one (without its Enter hook).
    WizardPage* AddPage(const QString& name, const QString& title, const QString& subtitle = {});
    const std::vector<WizardPage*>& Pages() const { return pages_; }
    WizardPage* CurrentPage() const { return current_; }
    // Shows the page (enabled or not) and runs its Enter hook.
    void ShowPage(WizardPage* page);

    QPushButton* Button(WizardButton which) const;
    void SetButtonCaption(WizardButton which, const QString& caption);

    // What a press of each button does (also when the button is hidden or
    // disabled: the program may press it). True when the wizard moved or ended.
    bool Back();
    bool Next();
    bool Cancel();
    bool Finish();

    // After Cancel or Finish were let through by the page's hook.
    std::function<void()> Cancelled;
    std::function<void()> Finished;

    // The header and buttons follow the current page's values (its own setters call this).
    void PageChanged(const WizardPage* page);

private:
    // The nearest enabled page before (-1) or after (+1) the current one; nullptr when none.
    WizardPage* EnabledNeighbour(int step) const;
    void ShowButtons();

    std::vector<WizardPage*> pages_;
    WizardPage* current_ = nullptr;
    QLabel* title_;
    QLabel* subtitle_;
    QStackedWidget* stack_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* cancel_;
    QPushButton* finish_;
};

} // namespace ui
