#include "ntg/ui/status_task_form.h"

#include "ntg/ui/main_pictures.h"
#include "ntg/ui/translation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ntg {

StatusTaskForm::StatusTaskForm(std::function<void()> stop, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent), stop_(std::move(stop))
{
    setObjectName(QStringLiteral("frmStatusTask"));
    setWindowTitle(QStringLiteral("Nettlegard"));
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    // The window takes the size of what it shows, with or without the details.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    description_ = new QLabel(top);
    description_->setObjectName(QStringLiteral("lDescr"));
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    description_->setMinimumHeight(2 * description_->fontMetrics().height());
    progress_ = new QProgressBar(top);
    progress_->setObjectName(QStringLiteral("ProgressBar"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    auto* buttons = new QHBoxLayout;
    auto* hide = new QPushButton(QStringLiteral("Hide"), top);
    hide->setObjectName(QStringLiteral("btnHide"));
    stopButton_ = new QPushButton(QStringLiteral("Stop"), top);
    stopButton_->setObjectName(QStringLiteral("btnStop"));
    stopButton_->setEnabled(false);
    detailsButton_ = new QPushButton(top);
    detailsButton_->setObjectName(QStringLiteral("btnDetails"));
    buttons->addStretch();
    for (QPushButton* button : {hide, stopButton_, detailsButton_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    topLayout->addWidget(description_);
    topLayout->addWidget(progress_);
    topLayout->addLayout(buttons);
    layout->addWidget(top);

    bottomPanel_ = new QWidget(this);
    bottomPanel_->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottomLayout = new QVBoxLayout(bottomPanel_);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QTabWidget(bottomPanel_);
    pages_->setObjectName(QStringLiteral("PageControl"));
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TasksTabSheet"));
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    tasks_ = new QTreeWidget(sheet);
    sheetLayout->addWidget(tasks_);
    tasks_->setObjectName(QStringLiteral("TaskListView"));
    tasks_->setRootIsDecorated(false);
    tasks_->setSelectionMode(QAbstractItemView::NoSelection);
    tasks_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tasks_->setHeaderLabels({QStringLiteral("Tasks"), QStringLiteral("Status")});
    tasks_->header()->setMinimumSectionSize(105);
    tasks_->header()->resizeSection(0, 290);
    tasks_->header()->resizeSection(1, 105);
    tasks_->setMinimumWidth(290 + 105 + 2 * tasks_->frameWidth() + 4);
    tasks_->setMinimumHeight(140);
    pages_->addTab(sheet, QStringLiteral("Tasks"));
    bottomLayout->addWidget(pages_);
    layout->addWidget(bottomPanel_);
    bottomPanel_->setVisible(false);
    description_->setFixedWidth(tasks_->minimumWidth());

    translator_ = new FormTranslator(this);
    translator_->translator().OnLanguageChanged = [this](Language) { ChangeDetailCaption(); };
    Loaded();
    ChangeDetailCaption();

    connect(hide, &QPushButton::clicked, this, &QWidget::hide);
    connect(stopButton_, &QPushButton::clicked, this, [this] {
        if (stop_)
            stop_();
    });
    connect(detailsButton_, &QPushButton::clicked, this, &StatusTaskForm::btnDetailsClick);
}

void StatusTaskForm::SetDescription(const std::string& text)
{
    description_->setText(QString::fromStdString(text));
}

std::string StatusTaskForm::Description() const
{
    return description_->text().toStdString();
}

void StatusTaskForm::SetProgressMaximum(int maximum)
{
    progress_->setMaximum(maximum);
}

void StatusTaskForm::SetProgressPosition(int position)
{
    progress_->setValue(position);
}

void StatusTaskForm::StepProgress()
{
    progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
}

void StatusTaskForm::SetStopEnabled(bool enabled)
{
    stopButton_->setEnabled(enabled);
}

void StatusTaskForm::SetVisible(bool visible)
{
    setVisible(visible);
}

void StatusTaskForm::ClearTasks()
{
    tasks_->clear();
}

int StatusTaskForm::AddTask(const std::string& caption)
{
    auto* item = new QTreeWidgetItem(tasks_, {QString::fromStdString(caption), QString()});
    tasks_->scrollToItem(item);
    return tasks_->indexOfTopLevelItem(item);
}

void StatusTaskForm::SetTask(int index, TaskImage image, const std::string& status)
{
    QTreeWidgetItem* item = tasks_->topLevelItem(index);
    if (!item)
        return;
    item->setIcon(0, image == TaskImage::None ? QIcon() : QIcon(TaskPicture(static_cast<int>(image))));
    item->setText(1, QString::fromStdString(status));
}

int StatusTaskForm::TaskCount() const
{
    return tasks_->topLevelItemCount();
}

void StatusTaskForm::btnDetailsClick()
{
    bottomPanel_->setVisible(!bottomPanel_->isVisible());
    ChangeDetailCaption();
}

bool StatusTaskForm::DetailsShown() const
{
    return !bottomPanel_->isHidden();
}

void StatusTaskForm::OnShow()
{
    pages_->setCurrentIndex(0);
}

void StatusTaskForm::ChangeDetailCaption()
{
    const QString details = translator_->Text("btnDetail", "Details");
    detailsButton_->setText(DetailsShown() ? QStringLiteral("<< ") + details : details + QStringLiteral(" >>"));
}

} // namespace ntg
