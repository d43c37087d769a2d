/*
 * Builds the wizard's header, page stack and button row, and moves between pages. Button presses
 * and program calls take one path: Back, Next, Cancel and Finish run the current page's hook and
 * act only if it lets them. Moves end in ShowPage, and a page's setters for texts and buttons
 * report to PageChanged, which refreshes the header and buttons if that page is current. The four
 * actions need a current page, so AddPage comes before them.
 */
#include "platform/ui/wizard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

// The page starts without a parent; AddPage puts it into the stack, which then owns it. The
// setters below report through the wizard pointer, so the wizard must be alive whenever they are
// called.
WizardPage::WizardPage(const QString& name, Wizard* wizard) : QWidget(nullptr), wizard_(wizard)
{
    setObjectName(name);
}

void WizardPage::SetTitle(const QString& title)
{
    title_ = title;
    wizard_->PageChanged(this);
}

void WizardPage::SetSubtitle(const QString& subtitle)
{
    subtitle_ = subtitle;
    wizard_->PageChanged(this);
}

void WizardPage::SetEnabledButtons(WizardButtons buttons)
{
    enabled_ = buttons;
    wizard_->PageChanged(this);
}

void WizardPage::SetVisibleButtons(WizardButtons buttons)
{
    visible_ = buttons;
    wizard_->PageChanged(this);
}

namespace {

QFrame* Rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

Wizard::Wizard(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: a light band with the page's title in bold and its subtitle below.
    auto* header = new QWidget(this);
    // A plain child widget paints no background of its own, so without this the band colour would
    // not show.
    header->setAutoFillBackground(true);
    QPalette band = header->palette();
    // Base and Text are a matching pair in the palette, so the labels stay readable on the band in
    // a dark theme too.
    band.setColor(QPalette::Window, band.color(QPalette::Base));
    band.setColor(QPalette::WindowText, band.color(QPalette::Text));
    header->setPalette(band);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 10, 16, 10);
    title_ = new QLabel(header);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    subtitle_ = new QLabel(header);
    subtitle_->setWordWrap(true);
    subtitle_->setContentsMargins(16, 0, 0, 0);
    headerLayout->addWidget(title_);
    headerLayout->addWidget(subtitle_);
    layout->addWidget(header);
    layout->addWidget(Rule(this));

    stack_ = new QStackedWidget(this);
    stack_->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(stack_, 1);
    layout->addWidget(Rule(this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 8, 10, 8);
    back_ = new QPushButton(QStringLiteral("Back"), this);
    next_ = new QPushButton(QStringLiteral("Next"), this);
    finish_ = new QPushButton(QStringLiteral("Finish"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addWidget(finish_);
    buttons->addSpacing(10);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(back_, &QPushButton::clicked, this, [this] { Back(); });
    connect(next_, &QPushButton::clicked, this, [this] { Next(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(finish_, &QPushButton::clicked, this, [this] { Finish(); });
}

WizardPage* Wizard::AddPage(const QString& name, const QString& title, const QString& subtitle)
{
    auto* page = new WizardPage(name, this);
    // While these setters run the page is not yet current, so PageChanged ignores them; the first
    // page gets its header and buttons from the explicit call below.
    page->SetTitle(title);
    page->SetSubtitle(subtitle);
    stack_->addWidget(page);
    pages_.push_back(page);
    if (!current_) {
        current_ = page;
        PageChanged(page);
    }
    return page;
}

void Wizard::ShowPage(WizardPage* page)
{
    // current_ must change before PageChanged, which ignores pages other than the current one.
    // Enter runs last, so a hook that changes texts or shows another page acts on a finished move.
    current_ = page;
    stack_->setCurrentWidget(page);
    PageChanged(page);
    if (page->Enter)
        page->Enter();
}

QPushButton* Wizard::Button(WizardButton which) const
{
    switch (which) {
    case WizardButton::Back: return back_;
    case WizardButton::Next: return next_;
    case WizardButton::Cancel: return cancel_;
    case WizardButton::Finish: return finish_;
    }
    return nullptr;
}

void Wizard::SetButtonCaption(WizardButton which, const QString& caption)
{
    Button(which)->setText(caption);
}

bool Wizard::Back()
{
    WizardPage* page = current_;
    bool stay = false;
    if (page->BackClick)
        page->BackClick(stay);
    // Looked up after the hook, so a page the hook has just enabled or disabled counts. If the
    // hook showed another page, current_ differs from page and that move stands.
    WizardPage* previous = EnabledNeighbour(-1);
    if (stay || current_ != page || !previous)
        return false;
    ShowPage(previous);
    return true;
}

bool Wizard::Next()
{
    WizardPage* page = current_;
    bool stay = false;
    if (page->NextClick)
        page->NextClick(stay);
    WizardPage* next = EnabledNeighbour(+1);
    if (stay || current_ != page || !next)
        return false;
    ShowPage(next);
    return true;
}

bool Wizard::Cancel()
{
    bool stay = false;
    if (current_->CancelClick)
        current_->CancelClick(stay);
    if (stay)
        return false;
    if (Cancelled)
        Cancelled();
    return true;
}

bool Wizard::Finish()
{
    WizardPage* page = current_;
    bool stay = false;
    if (page->FinishClick)
        page->FinishClick(stay);
    // A hook that showed another page has moved on already.
    if (stay || current_ != page)
        return false;
    if (Finished)
        Finished();
    return true;
}

WizardPage* Wizard::EnabledNeighbour(int step) const
{
    // With three pages and the middle one disabled, +1 from the first tries index 1, skips it and
    // returns the third; +1 from the third starts at index 3, past the end, and gives nullptr.
    const auto at = std::find(pages_.begin(), pages_.end(), current_);
    int index = static_cast<int>(at - pages_.begin()) + step;
    for (; index >= 0 && index < static_cast<int>(pages_.size()); index += step)
        if (pages_[index]->PageEnabled())
            return pages_[index];
    return nullptr;
}

void Wizard::PageChanged(const WizardPage* page)
{
    if (page != current_)
        return;
    title_->setText(page->Title());
    subtitle_->setText(page->Subtitle());
    subtitle_->setVisible(!page->Subtitle().isEmpty());
    ShowButtons();
}

void Wizard::ShowButtons()
{
    for (const WizardButton which : {WizardButton::Back, WizardButton::Next, WizardButton::Cancel, WizardButton::Finish}) {
        QPushButton* button = Button(which);
        button->setVisible(current_->VisibleButtons().testFlag(which));
        button->setEnabled(current_->EnabledButtons().testFlag(which));
    }
    // Enter presses Next, or Finish where there is no Next.
    const bool nextIsDefault = next_->isVisibleTo(this) && next_->isEnabled();
    // isVisibleTo(this) tells whether a button would show along with the wizard; isVisible() would
    // be false until the window is up. Where neither button qualifies, both defaults are cleared.
    next_->setDefault(nextIsDefault);
    finish_->setDefault(!nextIsDefault && finish_->isVisibleTo(this) && finish_->isEnabled());
}

} // namespace ui
