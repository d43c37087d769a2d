// ntg/ui/addressbook: the address book's data module with its actions, over platform/ui.
//
// TAddressDM owns the book (address_book.h) and the actions the main window's "Address Book"
// menu item, the list window and the in-box page's "Add to AddressBook" run:
//   Add ("New Contact"), Edit ("Edit Contact"), Delete, Search (no function: disabled),
//   ListContact ("Address Book"), Import and Export.
// Its texts are translated under "AddressDM". Each action makes its window for one showing,
// over the main window.
//
// For the program start:
//     TAddressDM addressDM({.folder = dataFolder});          // shows why a damaged file was set aside
//     menu->addAction(addressDM.ListContact->qaction());      // "Address Book"
//     inboxFrame->SetNewContactStarter(&addressDM);          // "Add to AddressBook"
#pragma once

#include "ntg/ui/addressbook/address_book.h"
#include "ntg/ui/inbox_frame.h"
#include "platform/ui/field_binding.h"

#include <QObject>

namespace ui {
class Action;
}

namespace ntg {

class FormTranslator;

class TAddressDM : public QObject, public NewContactStarter {
public:
    // Loads "addressbook.dat" from `options.folder`; a file that could not be read is reported
    // in a warning box (it was set aside, and the book starts empty).
    explicit TAddressDM(AddressBookOptions options = {}, QObject* parent = nullptr);
    ~TAddressDM() override;

    AddressBook& Book() { return *book_; }

    // "Add to AddressBook": PendingEmail and PendingName, then Add.
    void NewContact(const std::string& email, const std::string& name) override;

    ui::Action* Add;
    ui::Action* Edit;
    ui::Action* Delete;
    ui::Action* Search;
    ui::Action* ListContact;
    ui::Action* Import;
    ui::Action* Export;

    void AddExecute();
    void EditExecute();
    void DeleteExecute();
    void ListContactExecute();
    void ImportExecute();
    void ExportExecute();

private:
    // Edit and Delete are enabled exactly when the book has contacts.
    void DSAdressBookDataChange();
    // Shows why a post or a save failed; true when the contact was stored.
    bool Report(const dataset::PostResult& result);
    std::string Translate(std::string_view key, std::string_view fallback) const;

    QObject* node_;
    FormTranslator* translator_;
    std::unique_ptr<AddressBook> book_;
    ui::DataSubscription dataChange_;
};

} // namespace ntg
