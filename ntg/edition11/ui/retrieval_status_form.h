// ntg/edition11/ui: edition 1.1's own windows, over platform/ui and the client's windows.
//
// "Retrieval Status": the step log of edition 1.1's check and processing. One
// line per step (its caption and, once known, its status) below the account
// being served. It is shown while a job runs, or while the user asks for it
// with "View"; "Close" hides it.
#pragma once

#include "ntg/engine/seams/seams.h"
#include "platform/ui/form.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ntg {

class FormTranslator;

namespace edition11 {

class TRetrievalStatusForm : public ui::Form, public StepLog {
public:
    explicit TRetrievalStatusForm(QObject* owner = nullptr, QWidget* parent = nullptr);

    int AddLine(const std::string& caption) override;
    void SetStatus(int line, const std::string& status) override;
    void ScrollTo(int line) override;
    void ScrollBy(int pixels) override;
    void Clear() override;
    void Show() override;
    void Hide() override;
    void SetAccountDescription(const std::string& description) override;
    void SetMessageCount(const std::string& count) override;
    void SetTotalSize(const std::string& size) override;

protected:
    // The hour-glass while the window is up: it is up while a job runs.
    void OnShow() override;
    void OnHide() override;

private:
    QLabel* accountDesc_;
    QLabel* msgNumber_;
    QLabel* msgTotalSize_;
    QTreeWidget* logView_;
    QPushButton* cancelButton_;
    FormTranslator* translator_;
};

} // namespace edition11
} // namespace ntg
