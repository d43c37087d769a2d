#include "ntg/ui/bulk_error_window.h"

#include "ntg/engine/jobs/mail_jobs.h"
#include "ntg/ui/translation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ntg {

namespace {

template <typename T> T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The 16 x 16 status pictures: a blue arrow while running, a green tick when done, a red cross on error.
QIcon StatusPicture(BulkTaskStatus status)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (status) {
    case BulkTaskStatus::Run: {
        QPainterPath arrow;
        arrow.moveTo(4, 2.5);
        arrow.lineTo(13, 8);
        arrow.lineTo(4, 13.5);
        arrow.closeSubpath();
        painter.setPen(QPen(QColor(0x20, 0x40, 0x90), 1));
        painter.setBrush(QColor(0x40, 0x80, 0xe0));
        painter.drawPath(arrow);
        break;
    }
    case BulkTaskStatus::Done:
        painter.setPen(QPen(QColor(0x10, 0x90, 0x30), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({{3, 8.5}, {6.5, 12}, {13, 4}}));
        break;
    case BulkTaskStatus::Error:
        painter.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    return QIcon(picture);
}

} // namespace

TStatusErrorMessageSend::TStatusErrorMessageSend(DataModule& dm, MailJobs& jobs, JobHost& host, QObject* owner,
                                                 QWidget* parent)
    : ui::Form(owner, parent),
      run_({dm, jobs.Complaints(), host, *this, {},
            [&jobs](MailboxSession& session, std::int64_t account, int number) {
                return jobs.LocateMessage(session, account, number);
            }}),
      pictures_{StatusPicture(BulkTaskStatus::Run), StatusPicture(BulkTaskStatus::Done),
                StatusPicture(BulkTaskStatus::Error)}
{
    setObjectName(QStringLiteral("StatusErrorMessageSend"));
    setWindowTitle(QStringLiteral("Send error messages"));
    // A dialog border without title-bar buttons: only "Abort" and, at the end, "Close" end it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    auto* lbStatus = Named(new QLabel(this), "lbStatus");
    layout->addWidget(lbStatus);
    auto* pages = Named(new QTabWidget(this), "PageControl1");
    auto* tsTasks = Named(new QWidget(pages), "tsTasks");
    pages->addTab(tsTasks, QStringLiteral("Tasks"));
    lvTasks_ = Named(new QTreeWidget(tsTasks), "lvTasks");
    lvTasks_->setRootIsDecorated(false);
    lvTasks_->setSelectionMode(QAbstractItemView::NoSelection);
    lvTasks_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTasks_->setIconSize(QSize(16, 16));
    lvTasks_->setHeaderLabels({QStringLiteral("Task"), QStringLiteral("Status")});
    lvTasks_->header()->setStretchLastSection(false);
    lvTasks_->setColumnWidth(0, 300);
    lvTasks_->setColumnWidth(1, 80);
    lvTasks_->setMinimumWidth(300 + 80 + 2 * lvTasks_->frameWidth() + 24);
    (new QVBoxLayout(tsTasks))->addWidget(lvTasks_);
    layout->addWidget(pages);

    progressBar_ = Named(new QProgressBar(this), "ProgressBar");
    progressBar_->setRange(0, 1);  // an empty bar until the rows are counted
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    layout->addWidget(progressBar_);

    btnAbort_ = Named(new QPushButton(QStringLiteral("Abort"), this), "btnAbort");
    btnClose_ = Named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    btnClose_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAbort_);
    buttons->addWidget(btnClose_);
    layout->addLayout(buttons);
    SetModalResult(btnClose_, ui::ModalResult::Cancel);
    SetCancelButton(btnClose_);
    resize(460, 320);

    translator_ = new FormTranslator(this);
    translator_->translator().OnLanguageChanged = [this](Language) { TranslatorLanguageChanged(); };
    Loaded();

    connect(btnAbort_, &QPushButton::clicked, this, [this] { run_.Abort(); });
}

void TStatusErrorMessageSend::TranslatorLanguageChanged()
{
    lvTasks_->setHeaderLabels(
        {translator_->Text("StatusErrorMessageSend.lvTasks.Columns[0].Caption", "Task"),
         translator_->Text("StatusErrorMessageSend.lvTasks.Columns[1].Caption", "Status")});
}

void TStatusErrorMessageSend::OnShow()
{
    run_.Show();
}

void TStatusErrorMessageSend::OnFirstActivate()
{
    run_.Run();
}

void TStatusErrorMessageSend::OnClose(bool& allow)
{
    if (run_.Running())
        allow = false;
}

int TStatusErrorMessageSend::AddTask(const std::string& caption)
{
    new QTreeWidgetItem(lvTasks_, {QString::fromStdString(caption)});
    return lvTasks_->topLevelItemCount() - 1;
}

void TStatusErrorMessageSend::SetTaskStatus(int index, BulkTaskStatus status, const std::string& text)
{
    QTreeWidgetItem* task = lvTasks_->topLevelItem(index);
    if (!task)
        return;
    task->setIcon(0, pictures_.at(static_cast<std::size_t>(status)));
    task->setText(1, QString::fromStdString(text));
}

void TStatusErrorMessageSend::SetProgressMaximum(int maximum)
{
    // A bar of maximum 0 would be Qt's busy indicator; nothing to do is an empty bar.
    progressMaximum_ = maximum;
    progressBar_->setRange(0, std::max(maximum, 1));
    progressBar_->setValue(0);
}

void TStatusErrorMessageSend::StepProgress()
{
    progressBar_->setValue(std::min(progressBar_->value() + 1, progressBar_->maximum()));
}

void TStatusErrorMessageSend::SetAbortEnabled(bool enabled)
{
    btnAbort_->setEnabled(enabled);
}

void TStatusErrorMessageSend::SetCloseEnabled(bool enabled)
{
    btnClose_->setEnabled(enabled);
    if (enabled)
        btnClose_->setFocus();
}

void BulkErrorWindowQt::ShowForInBox(QWidget* page)
{
    QWidget* over = ui::MainForm::Main() ? static_cast<QWidget*>(ui::MainForm::Main()) : page->window();
    TStatusErrorMessageSend window(dm_, jobs_, host_, page, over);
    window.SetForInBox(true);
    window.ShowModal();
}

} // namespace ntg
