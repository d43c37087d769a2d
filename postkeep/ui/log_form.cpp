#include "postkeep/ui/log_form.h"

#include "ntg/ui/translation.h"

#include <QAction>
#include <QListWidget>
#include <QVBoxLayout>

namespace postkeep {

TfrmLog::TfrmLog(const std::filesystem::path& logFolder, const std::optional<LogPosition>& start,
                 ntg::FormTranslator& translator, QWidget* parent)
    : QWidget(parent),
      follower_(start ? std::make_unique<LogFollower>(logFolder, *start) : std::make_unique<LogFollower>(logFolder))
{
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(translator.Text("frmLog.Caption", "Log"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lbLog"));
    list_->setUniformItemSizes(true); // 500 lines a second stay cheap
    layout->addWidget(list_);

    clear_ = new QAction(translator.Text("frmLog.ClearWindow1.Caption", "Clear window"), this);
    clear_->setObjectName(QStringLiteral("ClearWindow1"));
    connect(clear_, &QAction::triggered, list_, &QListWidget::clear);
    autoUpdate_ = new QAction(translator.Text("frmLog.AutoUpdate1.Caption", "Auto update"), this);
    autoUpdate_->setObjectName(QStringLiteral("AutoUpdate1"));
    autoUpdate_->setCheckable(true);
    autoUpdate_->setChecked(true);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    list_->addAction(clear_);
    list_->addAction(autoUpdate_);

    timer_.SetInterval(1000);
    timer_.OnTimer = [this] { Tick(); };
    timer_.SetEnabled(true);
}

void TfrmLog::Tick()
{
    const std::vector<std::string> entries = follower_->ReadNew();
    if (!autoUpdate_->isChecked() || entries.empty())
        return;
    list_->setUpdatesEnabled(false);
    for (const std::string& entry : entries) {
        if (list_->count() > kMaxLines)
            delete list_->takeItem(0);
        list_->addItem(QString::fromUtf8(entry).trimmed());
    }
    list_->setCurrentRow(list_->count() - 1);
    list_->setUpdatesEnabled(true);
}

} // namespace postkeep
