// ntg/ui/addressbook: the address book's windows, over platform/ui and the book's data
// (address_book.h).
//
// - TListContacts: the list window "Address Book" (grid, buttons, "File" menu);
// - TAdressProperty: the contact dialog "Property" (Summary, Name, Home, Business);
// - TAddrImportForm and TAddrMappingForm: the CSV import dialog and its mapping dialog.
// Each is made by an action of TAddressDM (address_dm.h) for one showing. The data-aware
// controls show the table's current row (or a new record) and never write the table: the
// property dialog's OK hands its values back, so Cancel discards every change.
#pragma once

#include "ntg/ui/addressbook/address_book.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/form.h"

#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace ui {
class Action;
class DbGrid;
class FieldBinding;
} // namespace ui

namespace ntg {

class FormTranslator;

// The commands the list window's buttons and menus run (TAddressDM's actions).
struct AddressActions {
    ui::Action* add = nullptr;
    ui::Action* edit = nullptr;
    ui::Action* remove = nullptr; // "Delete"
    ui::Action* search = nullptr;
    ui::Action* import = nullptr;
    ui::Action* exportFile = nullptr;
};

class TListContacts : public ui::Form {
public:
    TListContacts(AddressBook& book, const AddressActions& actions, QObject* owner = nullptr,
                  QWidget* parent = nullptr);
    ~TListContacts() override;

    ui::DbGrid* Grid() const { return grid_; }

private:
    std::unique_ptr<ui::DatasetModel> model_;
    ui::DbGrid* grid_;
};

// The address list's in-place edit: the new text is checked when the editor commits it. A blank
// text, or one the address check refuses, keeps the old caption. The question is asked after
// the editor has gone, so its box cannot start a second commit.
class AddressItemDelegate : public QStyledItemDelegate {
public:
    // `accept(text)`: the address check (it may ask).
    AddressItemDelegate(std::function<bool(const std::string&)> accept, QObject* parent);
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    std::function<bool(const std::string&)> accept_;
};

class TAdressProperty : public ui::Form {
public:
    TAdressProperty(AddressBook& book, QObject* owner = nullptr, QWidget* parent = nullptr);

    // Add: the new record in the data fields, its address in the address edit; the Summary
    // page hidden and the Name page shown.
    void StartNew(const NewContactDraft& draft);
    // Edit: the current contact, the Summary page first.
    void StartEdit();

    // What OK hands back: the data fields written into `contact`, and the address list.
    void UpdateRecord(dataset::Record& contact) const;
    ContactAddresses Addresses() const;

    // The handlers, also for tests.
    void OnChangeNameSheet();
    void btnAddClick();
    void btnEditClick();
    void btnRemoveClick();
    void btnDefaultClick();
    void btnUpdateStatus();
    // InvalidEmail: true when the text holds an e-mail address, else the user's answer.
    bool InvalidEmail(const std::string& text);
    // The "Go" buttons: opens an http or https page, refuses anything else with a warning.
    void OpenWebPage(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* AddPage(const char* name, const QString& caption, const QString& info, int picture);
    QLineEdit* BoundEdit(const char* name, const char* field, bool readOnly = false);
    QPlainTextEdit* BoundMemo(const char* name, const char* field);
    void AddAddress(const QString& address, bool marked);
    void FillEmailList(const std::string& text, int defaultIndex);
    QString Text(std::string_view key, std::string_view fallback) const;

    AddressBook& book_;
    FormTranslator* translator_;
    QTabWidget* pageControl_;
    QWidget* summarySheet_;
    QWidget* nameSheet_;
    std::vector<ui::FieldBinding*> bindings_; // the editable ones
    QLineEdit* edFirst_;
    QLineEdit* edMiddle_;
    QLineEdit* edLast_;
    QLineEdit* edNick_;
    QLineEdit* edTitle_;
    QComboBox* comboDisplay_;
    QLineEdit* edEmail_;
    QListWidget* listView1_;
    QPushButton* btnEdit_;
    QPushButton* btnRemove_;
    QPushButton* btnDefault_;
    QPushButton* btnOk_;
    QLineEdit* edSummaryName_;
    QLineEdit* edSummaryEmail_;
    std::vector<ui::FieldBinding*> summaryBindings_;
};

class TAddrMappingForm : public ui::Form {
public:
    explicit TAddrMappingForm(QObject* owner = nullptr, QWidget* parent = nullptr);

    QLabel* lblField() const { return lblField_; }
    QComboBox* ComboBox() const { return comboBox_; }
    QCheckBox* cbImport() const { return cbImport_; }

private:
    QLabel* lblField_;
    QComboBox* comboBox_;
    QCheckBox* cbImport_;
};

class TAddrImportForm : public ui::Form {
public:
    explicit TAddrImportForm(QObject* owner = nullptr, QWidget* parent = nullptr);

    // The file chosen and its columns as the user left them.
    std::filesystem::path FileName() const;
    std::vector<CsvColumn> Columns() const;

    void btnOpenFileClick();
    // Reads the first line of `file` into the list (what btnOpenFileClick does once a file is chosen).
    void OpenFile(const std::filesystem::path& file);
    void btnChangeMappingClick();
    void EdNameFileChange();

private:
    QLineEdit* edNameFile_;
    QTreeWidget* listView_;
    QPushButton* btnImport_;
};

} // namespace ntg
