#include "ntg/ui/main_window_views.h"

#include "ntg/ui/delbox_frame.h"
#include "ntg/ui/inbox_frame.h"
#include "ntg/ui/main_window.h"
#include "ntg/ui/status_task_form.h"

#include <QListWidget>
#include <QStatusBar>

namespace ntg {
namespace {

MessageBoxFrame* Page(const MainWindowViews& views, MessageBox box)
{
    return box == MessageBox::InBox ? static_cast<MessageBoxFrame*>(views.inbox.data()) : views.delbox.data();
}

} // namespace

void MainWindowViews::SetWindowCaption(const std::string& caption)
{
    if (window)
        window->setWindowTitle(QString::fromStdString(caption));
}

void MainWindowViews::SetStatusText(const std::string& text)
{
    if (!window)
        return;
    if (text.empty())
        window->statusBar()->clearMessage();
    else
        window->statusBar()->showMessage(QString::fromStdString(text));
}

void MainWindowViews::SetTrayState(TrayState state)
{
    if (window)
        window->SetTrayState(state);
}

void MainWindowViews::ClearSelection(MessageBox box)
{
    if (MessageBoxFrame* page = Page(*this, box))
        page->ClearSelection();
}

void MainWindowViews::RebuildAccountTabs()
{
    if (inbox)
        inbox->BuildAccountTabs();
}

int MainWindowViews::SelectedCount(MessageBox box) const
{
    const MessageBoxFrame* page = Page(*this, box);
    return page ? page->SelectedCount() : 0;
}

std::string MainWindowViews::ModeCaption(int item) const
{
    const QListWidgetItem* mode = window ? window->ModeList()->item(item) : nullptr;
    return mode ? mode->text().toStdString() : std::string();
}

void MainWindowViews::SetModeCaption(int item, const std::string& caption)
{
    if (QListWidgetItem* mode = window ? window->ModeList()->item(item) : nullptr)
        mode->setText(QString::fromStdString(caption));
}

void StatusTaskRelay::SetDescription(const std::string& text)
{
    if (form)
        form->SetDescription(text);
}

std::string StatusTaskRelay::Description() const
{
    return form ? form->Description() : std::string();
}

void StatusTaskRelay::SetProgressMaximum(int maximum)
{
    if (form)
        form->SetProgressMaximum(maximum);
}

void StatusTaskRelay::SetProgressPosition(int position)
{
    if (form)
        form->SetProgressPosition(position);
}

void StatusTaskRelay::StepProgress()
{
    if (form)
        form->StepProgress();
}

void StatusTaskRelay::SetStopEnabled(bool enabled)
{
    if (form)
        form->SetStopEnabled(enabled);
}

void StatusTaskRelay::SetVisible(bool visible)
{
    if (form)
        form->SetVisible(visible);
}

void StatusTaskRelay::ClearTasks()
{
    if (form)
        form->ClearTasks();
}

int StatusTaskRelay::AddTask(const std::string& caption)
{
    return form ? form->AddTask(caption) : -1;
}

void StatusTaskRelay::SetTask(int index, TaskImage image, const std::string& status)
{
    if (form)
        form->SetTask(index, image, status);
}

int StatusTaskRelay::TaskCount() const
{
    return form ? form->TaskCount() : 0;
}

} // namespace ntg
