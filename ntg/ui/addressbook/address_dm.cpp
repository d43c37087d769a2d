/*
 * Ties the address book's table to the user interface: one object owns the book, the actions that
 * menus and windows run, and a translator. The add, edit and import handlers open a dialog, stop
 * unless it ends with OK, take its values and hand them to the book or to ImportCsv; a failure
 * comes back as text and is shown in a message box. Changes of the table call back here to switch
 * Edit and Delete on or off. The constructor's order matters: translator and actions, then the
 * book, then the subscription whose handler uses the actions.
 */
#include "ntg/ui/addressbook/address_dm.h"

#include "ntg/ui/addressbook/address_windows.h"
#include "ntg/ui/message_prompter.h"
#include "ntg/ui/translation.h"
#include "platform/ui/action.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/messages.h"
#include "platform/ui/ownership.h"

#include <QString>

namespace ntg {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QWidget* MainWindow()
{
    return ui::MainForm::Main();
}

} // namespace

TAddressDM::TAddressDM(AddressBookOptions options, QObject* parent)
    : QObject(parent), node_(ui::Ownership::Node(QStringLiteral("AddressDM")))
{
    setObjectName(QStringLiteral("AddressDM"));
    translator_ = new FormTranslator(node_);

    const auto action = [this](const char* name, const char* caption, std::function<void()> run) {
        auto* created = new ui::Action(node_, QString::fromLatin1(name), QString::fromLatin1(caption));
        created->OnExecute = std::move(run);
        return created;
    };
    Add = action("Add", "New Contact", [this] { AddExecute(); });
    Edit = action("Edit", "Edit Contact", [this] { EditExecute(); });
    Delete = action("Delete", "Delete", [this] { DeleteExecute(); });
    // Nothing to search with yet: an action without a handler is disabled.
    Search = action("Search", "Search", {});
    Search->SetEnabled(false);
    ListContact = action("ListContact", "Address Book", [this] { ListContactExecute(); });
    Import = action("Import", "Import", [this] { ImportExecute(); });
    Export = action("Export", "Export", [this] { ExportExecute(); });
    // The captions and the texts below in the current language.
    translator_->Loaded();

    if (!options.translate)
        options.translate = [this](std::string_view key, std::string_view fallback) { return Translate(key, fallback); };
    book_ = std::make_unique<AddressBook>(std::move(options));

    dataChange_ = ui::DataChange(book_->cdsAdressBook, [this](const dataset::FieldDef*) { DSAdressBookDataChange(); });
    if (auto first = book_->cdsAdressBook.Rows(); !first.empty())
        book_->cdsAdressBook.SetCurrent(first.front());
    // Called by hand because the file was loaded before the subscription existed, and an empty
    // book makes no record current, so the state of Edit and Delete would otherwise not be set.
    DSAdressBookDataChange();

    if (!book_->LoadMessage().empty())
        ui::Messages().Show(ui::MessageKind::Warning, QStringLiteral("Address Book"), Q(book_->LoadMessage()));
}

TAddressDM::~TAddressDM()
{
    // The subscription ends first: its handler uses Edit and Delete, which are deleted next, while
    // the book itself lives until the destructor's body is done.
    dataChange_.Reset();
    for (ui::Action* owned : {Add, Edit, Delete, Search, ListContact, Import, Export})
        delete owned;
    delete translator_;
}

std::string TAddressDM::Translate(std::string_view key, std::string_view fallback) const
{
    return translator_->Text(key, fallback).toStdString();
}

void TAddressDM::DSAdressBookDataChange()
{
    const bool any = book_->cdsAdressBook.Count() > 0;
    Edit->SetEnabled(any);
    Delete->SetEnabled(any);
}

// A refused post gives its message; a stored one whose file could not be written gives save_error.
// In the second case the box appears and the answer is still true, because the table has the
// contact.
bool TAddressDM::Report(const dataset::PostResult& result)
{
    const std::string& problem = !result ? result.message : result.save_error;
    if (!problem.empty())
        ui::Messages().Show(ui::MessageKind::Error, QStringLiteral("Address Book"), Q(problem), MainWindow());
    return static_cast<bool>(result);
}

void TAddressDM::NewContact(const std::string& email, const std::string& name)
{
    // An action takes no arguments, so the texts wait in the book until AddExecute collects them
    // with the book's NewContact, which empties them for the next plain Add.
    book_->PendingEmail = email;
    book_->PendingName = name;
    Add->Execute();
}

void TAddressDM::AddExecute()
{
    NewContactDraft draft = book_->NewContact();
    TAdressProperty dialog(*book_, node_, MainWindow());
    dialog.StartNew(draft);
    if (dialog.ShowModal() != ui::ModalResult::Ok)
        return;
    dialog.UpdateRecord(draft.record);
    Report(book_->StoreContact(std::move(draft.record), dialog.Addresses()));
}

void TAddressDM::EditExecute()
{
    const auto current = book_->cdsAdressBook.Current();
    if (!current)
        return;
    TAdressProperty dialog(*book_, node_, MainWindow());
    dialog.StartEdit();
    if (dialog.ShowModal() != ui::ModalResult::Ok)
        return;
    // Fetched by the key noted before the dialog, not by what is current now. The dialog's fields
    // are laid over the stored record, so fields without an edit keep their values; if the record
    // has gone meanwhile, nothing is stored.
    auto contact = book_->cdsAdressBook.Get(*current);
    if (!contact)
        return;
    dialog.UpdateRecord(*contact);
    Report(book_->StoreContact(std::move(*contact), dialog.Addresses()));
}

void TAddressDM::DeleteExecute()
{
    MessagePrompter prompter;
    std::string error;
    book_->DeleteCurrent(prompter, &error);
    if (!error.empty())
        ui::Messages().Show(ui::MessageKind::Error, QStringLiteral("Address Book"), Q(error), MainWindow());
}

void TAddressDM::ListContactExecute()
{
    // The actions go in by position, so their order has to match the members of AddressActions.
    TListContacts window(*book_, {Add, Edit, Delete, Search, Import, Export}, node_, MainWindow());
    window.ShowModal();
}

void TAddressDM::ImportExecute()
{
    TAddrImportForm dialog(node_, MainWindow());
    if (dialog.ShowModal() != ui::ModalResult::Ok)
        return;
    const CsvImport result = ImportCsv(*book_, dialog.FileName(), dialog.Columns());
    if (!result.error.empty()) {
        // The placeholder is replaced by hand: with 12 contacts added, %d becomes 12. Those
        // contacts stay in the book.
        const QString kept = Q(Translate("ImportKept", "%d contacts were imported before the error."))
                                 .replace(QStringLiteral("%d"), QString::number(result.imported));
        ui::Messages().Show(ui::MessageKind::Error, QStringLiteral("Address Book"),
                            Q(result.error) + QStringLiteral("\n") + kept, MainWindow());
    }
}

void TAddressDM::ExportExecute()
{
    const auto file = ui::Files().Save({.caption = QString(),
                                        .filters = {QStringLiteral("CSV (*.csv)"), QStringLiteral("* (*)")},
                                        .defaultSuffix = QStringLiteral("csv"),
                                        .directory = QString(),
                                        .fileName = QStringLiteral("export.csv")},
                                       MainWindow());
    if (!file)
        return;
    if (const std::string error = ExportCsv(*book_, std::filesystem::path(file->toStdString())); !error.empty())
        ui::Messages().Show(ui::MessageKind::Error, QStringLiteral("Address Book"), Q(error), MainWindow());
}

} // namespace ntg
