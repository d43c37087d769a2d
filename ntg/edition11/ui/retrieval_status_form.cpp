/*
 * Builds a fixed-size dialog with three account labels above a two-column list, and fills it
 * through the StepLog calls. A caller adds a line, keeps the index that AddLine returns and passes
 * it back to SetStatus or ScrollTo; Clear starts the numbering again from 0. Writing does not
 * depend on visibility, so lines added while the window is hidden are there when it is next shown.
 */
#include "ntg/edition11/ui/retrieval_status_form.h"

#include "ntg/ui/translation.h"
#include "platform/ui/busy_cursor.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ntg::edition11 {
namespace {

constexpr int kCommandWidth = 300;
constexpr int kStatusWidth = 50;

QLabel* ValueLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("N/A"), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TRetrievalStatusForm::TRetrievalStatusForm(QObject* owner, QWidget* parent) : ui::Form(owner, parent) {
    setObjectName(QStringLiteral("RetrievalStatusForm"));
    setWindowTitle(QStringLiteral("Retrieval Status"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    // The layout holds the window at its size hint, so the user cannot resize it, yet it still
    // follows a label whose text grows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* group = new QGroupBox(QStringLiteral("Account information"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* info = new QFormLayout(group);
    accountDesc_ = ValueLabel("AccountDesc", group);
    msgNumber_ = ValueLabel("MsgMumber", group);
    msgTotalSize_ = ValueLabel("MsgTotalSize", group);
    auto caption = [group](const char* name, const char* text) {
        auto* label = new QLabel(QString::fromLatin1(text), group);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    info->addRow(caption("Label1", "Description"), accountDesc_);
    info->addRow(caption("Label2", "Messages"), msgNumber_);
    info->addRow(caption("Label3", "Size"), msgTotalSize_);
    layout->addWidget(group);

    logView_ = new QTreeWidget(this);
    logView_->setObjectName(QStringLiteral("LogView"));
    logView_->setRootIsDecorated(false);
    logView_->setColumnCount(2);
    logView_->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Status")});
    logView_->setColumnWidth(0, kCommandWidth);
    logView_->header()->setMaximumSectionSize(kCommandWidth);
    // Off, so that the Status column keeps its 50 pixels; a stretched last section would take all
    // the width the view has left.
    logView_->header()->setStretchLastSection(false);
    logView_->header()->resizeSection(1, kStatusWidth);
    logView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logView_->setSelectionMode(QAbstractItemView::NoSelection);
    logView_->setFocusPolicy(Qt::NoFocus);
    // Makes the scroll bar count in pixels, which ScrollBy relies on.
    logView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette white = logView_->palette();
    white.setColor(QPalette::Base, Qt::white);
    logView_->setPalette(white);
    // 300 + 50 + 24 = 374 pixels wide, 24 more than the two columns need.
    logView_->setFixedSize(kCommandWidth + kStatusWidth + 24, 260);
    layout->addWidget(logView_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton_ = new QPushButton(QStringLiteral("&Close"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    // Calls QWidget's hide() and not the virtual Hide(), so Close still hides the window in a
    // subclass that overrides Hide().
    connect(cancelButton_, &QPushButton::clicked, this, [this] { hide(); });
    SetCancelButton(cancelButton_);

    translator_ = new FormTranslator(this);
    Loaded();
}

int TRetrievalStatusForm::AddLine(const std::string& caption) {
    // Constructing the item with the view as its parent appends it and hands it to the view to
    // own. With three lines present, the new one gets index 3.
    auto* item = new QTreeWidgetItem(logView_, {QString::fromStdString(caption), QString()});
    return logView_->indexOfTopLevelItem(item);
}

void TRetrievalStatusForm::SetStatus(int line, const std::string& status) {
    // topLevelItem returns null for an index outside the list, so a status for a line that is gone
    // after Clear is dropped, unless a new line has taken its index.
    if (QTreeWidgetItem* item = logView_->topLevelItem(line)) item->setText(1, QString::fromStdString(status));
}

void TRetrievalStatusForm::ScrollTo(int line) {
    if (QTreeWidgetItem* item = logView_->topLevelItem(line)) logView_->scrollToItem(item);
}

void TRetrievalStatusForm::ScrollBy(int pixels) {
    QScrollBar* bar = logView_->verticalScrollBar();
    // The bar clamps the value to its range, so a step past either end stops there; negative
    // pixels scroll up.
    bar->setValue(bar->value() + pixels);
}

void TRetrievalStatusForm::Clear() { logView_->clear(); }

void TRetrievalStatusForm::Show() { show(); }

void TRetrievalStatusForm::Hide() { hide(); }

void TRetrievalStatusForm::SetAccountDescription(const std::string& description) {
    accountDesc_->setText(QString::fromStdString(description));
}

void TRetrievalStatusForm::SetMessageCount(const std::string& count) {
    msgNumber_->setText(QString::fromStdString(count));
}

void TRetrievalStatusForm::SetTotalSize(const std::string& size) {
    msgTotalSize_->setText(QString::fromStdString(size));
}

void TRetrievalStatusForm::OnShow() { ui::BusyCursor::Set(true); }

void TRetrievalStatusForm::OnHide() { ui::BusyCursor::Set(false); }

} // namespace ntg::edition11
