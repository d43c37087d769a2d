// The log window `frmLog` ("Log"): an MDI child of the main window that
// follows the collector's log and shows its newest lines (at most 501).
#pragma once

#include "platform/ui/timer.h"
#include "postkeep/logger.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

class QAction;
class QListWidget;

namespace ntg {
class FormTranslator;
}

namespace postkeep {

class TfrmLog : public QWidget {
    Q_OBJECT
public:
    // Lines kept before one more is added.
    static constexpr int kMaxLines = 500;

    // From `start` (the first window of a run: every entry since the logger
    // opened), else from the log's current end.
    TfrmLog(const std::filesystem::path& logFolder, const std::optional<LogPosition>& start,
            ntg::FormTranslator& translator, QWidget* parent = nullptr);

    // One timer tick: reads the entries completed since the last one.
    void Tick();

    QListWidget* List() const { return list_; }
    QAction* ClearWindowAction() const { return clear_; }
    QAction* AutoUpdateAction() const { return autoUpdate_; }

private:
    std::unique_ptr<LogFollower> follower_;
    QListWidget* list_;
    QAction* clear_;
    QAction* autoUpdate_;
    ui::Timer timer_;
};

} // namespace postkeep
