// The users list `AccountsListForm` (with export and the two imports), the
// deleted-mail user picker `AccountsListDeletedForm` and the deleted-mail
// window `DeletedMailForm`.
#pragma once

#include "platform/ui/form.h"
#include "postkeep/ui/account_rules.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace ntg {
class FormTranslator;
}

namespace postkeep {

class PostkeepApp;

class TAccountsListForm : public ui::Form {
    Q_OBJECT
public:
    TAccountsListForm(PostkeepApp& app, QObject* owner = nullptr, QWidget* parent = nullptr);

    // The login of the selected row after "OK".
    std::optional<std::string> SelectedLogin() const { return selected_; }

    // The import pop-up's commands.
    void ImportFromNTG();
    void ImportFromPostkeep();
    void Export();
    void DeleteSelected();

    // Asks for the client's folder (the system's folder dialog); tests answer it.
    std::function<std::optional<std::string>(const QString& caption)> ChooseFolder;

private:
    void Refresh();
    void Ok();
    void Report(const QString& text, bool error);

    PostkeepApp& app_;
    QListWidget* list_;
    std::vector<std::string> logins_; // of the rows, in their order
    std::optional<std::string> selected_;
    ntg::FormTranslator* translator_;
};

class TAccountsListDeletedForm : public ui::Form {
    Q_OBJECT
public:
    TAccountsListDeletedForm(PostkeepApp& app, QObject* owner = nullptr, QWidget* parent = nullptr);

private:
    void OpenSelected();

    PostkeepApp& app_;
    QListWidget* list_;
    std::vector<std::string> logins_; // of the rows, in their order
    ntg::FormTranslator* translator_;
};

class TDeletedMailForm : public ui::Form {
    Q_OBJECT
public:
    TDeletedMailForm(const TLocalUser& user, QObject* owner = nullptr, QWidget* parent = nullptr);

    QTreeWidget* List() const { return list_; }

protected:
    void OnShow() override;

private:
    void MoveToInBox();
    void DeleteOne();
    void DeleteAll();
    void UpdateActions();
    std::filesystem::path FileOf(int row) const;

    const TLocalUser user_;
    QTreeWidget* list_;
    QAction* move_;
    QAction* delete_;
    QAction* deleteAll_;
    ntg::FormTranslator* translator_;
};

} // namespace postkeep
