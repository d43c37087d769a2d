// The address book's windows over a real book in a temporary data folder: the contact dialog
// (display list, address list, in-place edit, default mark, Cancel, the "Go" buttons), the
// data module's New, Edit and Delete, the list window, and the import and mapping dialogs.
#include "ntg/ui/addressbook/address_dm.h"
#include "ntg/ui/addressbook/address_windows.h"
#include "ntg/ui/tests/url_catcher.h"
#include "ntg/ui/translation.h"
#include "platform/ui/action.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/testing/qt_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ntg {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ui::Button;

// Holds the data folder of a test and removes it with all its contents at the end.
class TempFolder {
public:
    TempFolder()
    {
        // The six X characters are replaced in place by mkdtemp, hence the writable copy of the
        // path.
        std::string pattern = (fs::temp_directory_path() / "addressbook-ui-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteFile(const fs::path& file, std::string_view bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// Passes the length along, because a string_view need not end in a zero byte. The bytes have to be
// UTF-8.
QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each test gets an empty data folder, scripted answers for message boxes and a data module over
// that folder. Tests either drive a dialog object directly or run an action of the module and act
// on the windows it opens.
class AddressWindows : public ::testing::Test {
protected:
    AddressWindows()
    {
        SetLanguageFolders(folder.path());
        // Built in the constructor's body, after the language folders are set, and with the
        // scripted messages already in place, because the module can show a box while it starts.
        dm = std::make_unique<TAddressDM>(AddressBookOptions{.folder = folder.path()});
    }

    // A contact as the table stores it.
    dataset::RowId Contact(std::string first, std::string last, std::string email, int defaultEmail = 0)
    {
        // Appends to the table directly instead of through StoreContact, so a test can set up
        // lists that the dialog would write differently, such as one without the closing
        // semicolon. Display is left unset, which shows as style 1.
        dataset::Record record = book().cdsAdressBook.NewRecord();
        record.Set("First", std::move(first));
        record.Set("Last", std::move(last));
        record.Set("Email", std::move(email));
        record.Set("DefaultEmail", defaultEmail);
        const auto posted = book().cdsAdressBook.Append(std::move(record));
        // EXPECT and not ASSERT, since the function returns a row id.
        EXPECT_TRUE(posted);
        // Edit and Delete work on the current contact, so the one created last is the one they
        // take.
        book().cdsAdressBook.SetCurrent(posted.row);
        return posted.row;
    }
    // Asks the module on each call because some tests replace it; a reference kept from before the
    // replacement would dangle.
    AddressBook& book() { return dm->Book(); }
    // Everything comes back as text: DefaultEmail is compared with "1", and a field that was never
    // set reads as an empty string.
    std::string Field(dataset::RowId row, std::string_view field) { return book().cdsAdressBook.Field(row, field).AsText(); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // module goes while the scripted messages and its folder still exist.
    TempFolder folder;
    // Answers are queued with Answer before the step that opens the box, and the boxes shown are
    // collected in Boxes over the whole test.
    ui::ScriptedMessages messages;
    std::unique_ptr<TAddressDM> dm;
};

// Finds the list by its object name, so renaming the widget breaks the tests at run time and not
// when compiling.
QListWidget* AddressList(QWidget* dialog)
{
    return ui::ChildAs<QListWidget>(dialog, "ListView1");
}

std::vector<std::string> Captions(QListWidget* list)
{
    std::vector<std::string> captions;
    for (int i = 0; i < list->count(); ++i)
        captions.push_back(list->item(i)->text().toStdString());
    return captions;
}

TEST_F(AddressWindows, TheDisplayListFollowsTheNamesAndKeepsASelectionBelowTheFirst)
{
    TAdressProperty dialog(book());
    dialog.StartNew(book().NewContact());
    auto* combo = ui::ChildAs<QComboBox>(&dialog, "ComboDisplay");
    ui::TypeInto(&dialog, "EdFirst", "Anna");
    ui::TypeInto(&dialog, "EdLast", "Berg");
    // The four entries are the four styles, in the order of DisplayChoices.
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0).toStdString(), "Anna  Berg");
    EXPECT_EQ(combo->itemText(2).toStdString(), "Berg, Anna ");
    // Nobody has chosen an entry so far, so the first stays selected while the names are typed.
    EXPECT_EQ(combo->currentIndex(), 0);

    // Changing a name refills the list. A choice made before that must survive, or typing a
    // nickname would silently reset the style.
    combo->setCurrentIndex(2);
    ui::TypeInto(&dialog, "edNick", "ab");
    EXPECT_EQ(combo->currentIndex(), 2);
    // The nickname is the fourth entry. Its new text proves that the list was refilled and that
    // the kept index above is not just an untouched list.
    EXPECT_EQ(combo->itemText(3).toStdString(), "ab");
    ui::SaveScreenshot(&dialog, "addressbook_property_name");
}

TEST_F(AddressWindows, AnAddressWithoutAnEmailAsksAndNoAddsNothing)
{
    TAdressProperty dialog(book());
    dialog.StartNew(book().NewContact());
    auto* list = AddressList(&dialog);
    ui::TypeInto(&dialog, "EdEmail", "just a name");
    // The answer has to be queued first: the question opens and is answered inside btnAddClick.
    messages.Answer(Button::No);
    dialog.btnAddClick();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].caption, "Properties");
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Confirmation);
    EXPECT_EQ(list->count(), 0);
    // After No the text stays in the edit field, so the user can correct it instead of typing it
    // again.
    EXPECT_EQ(ui::ChildAs<QLineEdit>(&dialog, "EdEmail")->text(), "just a name");
    EXPECT_FALSE(ui::ChildAs<QPushButton>(&dialog, "btnRemove")->isEnabled());

    // A real address goes in without a question, marked as the first.
    ui::TypeInto(&dialog, "EdEmail", "  anna@example.org ");
    dialog.btnAddClick();
    // The count has not changed since the first attempt, so no question was asked this time.
    EXPECT_EQ(messages.Boxes().size(), 1u);
    // The blanks around the typed text are cut before it enters the list.
    EXPECT_THAT(Captions(list), ElementsAre("anna@example.org"));
    // The icon is the mark of the default address; the first address added to an empty list gets
    // it without a click.
    EXPECT_FALSE(list->item(0)->icon().isNull());
    EXPECT_TRUE(ui::ChildAs<QLineEdit>(&dialog, "EdEmail")->text().isEmpty());
    EXPECT_TRUE(ui::ChildAs<QPushButton>(&dialog, "btnRemove")->isEnabled());
}

// Types into the in-place editor of the list's current entry and commits it with Enter.
void EditInPlace(QListWidget* list, const QString& text)
{
    // The editor opens as a child of the list and belongs to the current entry, so the caller has
    // to select one and show the dialog first.
    list->editItem(list->currentItem());
    auto* editor = list->findChild<QLineEdit*>();
    // A failed ASSERT leaves this helper only; the calling test goes on with its own checks.
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // keyClicks with an empty text would press nothing and leave the old caption in place, so the
    // selected text is deleted with Backspace instead.
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Backspace);
    else
        QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The check's question waits for the next turn of the loop; the old editor goes too.
    for (int i = 0; i < 3; ++i) {
        // processEvents does not carry out deferred deletions by itself. Without this call the
        // closed editor could still be a child of the list, and the next findChild might return
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

TEST_F(AddressWindows, AnInPlaceEditIsCheckedWhenItCommits)
{
    // The row also becomes the current one, which StartEdit then loads.
    Contact("Anna", "Berg", "anna@example.org;work@example.org;");
    TAdressProperty dialog(book());
    dialog.StartEdit();
    auto* list = AddressList(&dialog);
    dialog.show();
    list->setCurrentRow(0);

    // Clearing an entry restores the old address without a question; removing is left to the
    // button.
    EditInPlace(list, QString());
    EXPECT_THAT(Captions(list), ElementsAre("anna@example.org", "work@example.org"));

    // No brings back the text from before the edit, and the neighbouring entry is not touched.
    messages.Answer(Button::No);
    EditInPlace(list, QStringLiteral("no address"));
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_THAT(Captions(list), ElementsAre("anna@example.org", "work@example.org"));

    // Yes keeps the text although it is no address.
    messages.Answer(Button::Yes);
    EditInPlace(list, QStringLiteral("still no address"));
    EXPECT_EQ(messages.Boxes().size(), 2u);
    EXPECT_THAT(Captions(list), ElementsAre("still no address", "work@example.org"));

    // A valid address is accepted at once, so the count stays at the two boxes from before.
    EditInPlace(list, QStringLiteral("new@example.org"));
    EXPECT_EQ(messages.Boxes().size(), 2u);
    EXPECT_THAT(Captions(list), ElementsAre("new@example.org", "work@example.org"));
}

TEST_F(AddressWindows, RemovingTheDefaultLeavesNoneMarkedAndTheFirstIsStored)
{
    // Three addresses with the second as default, because DefaultEmail counts from 0.
    const auto row = Contact("Anna", "Berg", "a@example.org;b@example.org;c@example.org", 1);
    // RunModal runs the first function and gives each window that opens to the next step of the
    // list. The action returns true when the dialog ended with OK, which becomes result 0.
    const int result = ui::RunModal([&] { return dm->Edit->Execute() ? 0 : -1; },
                                    {[](QWidget* dialog) {
                                         auto* list = AddressList(dialog);
                                         ASSERT_EQ(list->count(), 3);  // a last entry without ";" counts
                                         EXPECT_TRUE(list->item(0)->icon().isNull());
                                         EXPECT_FALSE(list->item(1)->icon().isNull());
                                         // The summary page shows the default address and not the
                                         // first one.
                                         EXPECT_EQ(ui::ChildAs<QLineEdit>(dialog, "EdSummaryEmail")->text(),
                                                   "b@example.org");
                                         list->setCurrentRow(1);
                                         ui::Click(dialog, "btnRemove");
                                         // No other entry takes over the mark when the marked one
                                         // is removed, so the dialog goes to OK with no mark at
                                         // all.
                                         for (int i = 0; i < list->count(); ++i)
                                             EXPECT_TRUE(list->item(i)->icon().isNull());
                                         ui::SaveScreenshot(dialog, "addressbook_property_summary");
                                         ui::Click(dialog, "btnOk");
                                     }});
    EXPECT_EQ(result, 0);
    // The dialog writes the list anew, with a semicolon after each address, though the last one
    // had none before.
    EXPECT_EQ(Field(row, "Email"), "a@example.org;c@example.org;");
    // With no entry marked the index falls back to 0, so the first remaining address becomes the
    // default.
    EXPECT_EQ(Field(row, "DefaultEmail"), "0");
    EXPECT_EQ(Field(row, "DisplayEmail"), "a@example.org");
}

TEST_F(AddressWindows, TheDefaultMarkMovesToTheSelectedEntry)
{
    const auto row = Contact("Anna", "Berg", "a@example.org;b@example.org;");
    ui::RunModal([&] { return dm->Edit->Execute() ? 0 : -1; },
                 {[](QWidget* dialog) {
                     auto* list = AddressList(dialog);
                     list->setCurrentRow(1);
                     ui::Click(dialog, "btnDefault");
                     // Setting the mark on one entry takes it from the other, so there is never
                     // more than one icon in this list.
                     EXPECT_TRUE(list->item(0)->icon().isNull());
                     EXPECT_FALSE(list->item(1)->icon().isNull());
                     ui::Click(dialog, "btnOk");
                 }});
    EXPECT_EQ(Field(row, "DefaultEmail"), "1");
}

TEST_F(AddressWindows, CancelDiscardsEveryChange)
{
    const auto row = Contact("Anna", "Berg", "a@example.org;");
    ui::RunModal([&] { return dm->Edit->Execute() ? 0 : -1; },
                 {[](QWidget* dialog) {
                     ui::TypeInto(dialog, "EdFirst", "Changed");
                     ui::ChildAs<QPlainTextEdit>(dialog, "MemHomeStreet")->setPlainText("Somewhere 1");
                     AddressList(dialog)->setCurrentRow(0);
                     // The changes cover three kinds of input, an edit field, a memo and the
                     // address list, because Cancel has to discard all of them.
                     ui::Click(dialog, "btnRemove");
                     ui::Click(dialog, "btnCancel");
                 }});
    // The row keeps its old values since the dialog works on its own copy until OK.
    EXPECT_EQ(Field(row, "First"), "Anna");
    EXPECT_EQ(Field(row, "HomeStreet"), "");
    EXPECT_EQ(Field(row, "Email"), "a@example.org;");
}

TEST_F(AddressWindows, AddToAddressBookPrefillsTheDialogAndOkStoresTheContact)
{
    // An empty table has no current contact, so both actions start disabled; they are checked
    // again once a contact is stored.
    EXPECT_FALSE(dm->Edit->Enabled());
    EXPECT_FALSE(dm->Delete->Enabled());
    ui::RunModal([&] {
        // The address comes first and the name second. Both end up trimmed in their edit fields.
        dm->NewContact(" anna@example.org ", "Anna");
        return 0;
    },
                 {[](QWidget* dialog) {
                     auto* pages = ui::ChildAs<QTabWidget>(dialog, "PageControl");
                     EXPECT_EQ(pages->count(), 3);  // no Summary for a new contact
                     EXPECT_EQ(pages->currentWidget()->objectName(), "NameSheet");
                     EXPECT_EQ(ui::ChildAs<QLineEdit>(dialog, "EdFirst")->text(), "Anna");
                     EXPECT_EQ(ui::ChildAs<QLineEdit>(dialog, "EdEmail")->text(), "anna@example.org");
                     EXPECT_EQ(AddressList(dialog)->count(), 0);  // the user adds it
                     // Moves the address from the edit field into the list. Without this click the
                     // contact would be stored without an address.
                     ui::Click(dialog, "btnAdd");
                     ui::TypeInto(dialog, "EdLast", "Berg");
                     // Index 2 is style 3, which gives the name with a comma checked after OK.
                     ui::ChildAs<QComboBox>(dialog, "ComboDisplay")->setCurrentIndex(2);
                     // A street with a line break and Cyrillic text, typed into the memo.
                     auto* street = ui::ChildAs<QPlainTextEdit>(dialog, "MemoBusinessAddress");
                     street->setPlainText(QString::fromUtf8("\xD0\x9B\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD\xD0\xB0 1\n2"));
                     pages->setCurrentIndex(2);
                     ui::SaveScreenshot(dialog, "addressbook_property_business");
                     pages->setCurrentIndex(1);
                     ui::SaveScreenshot(dialog, "addressbook_property_home");
                     ui::Click(dialog, "btnOk");
                 }});
    ASSERT_EQ(book().cdsAdressBook.Count(), 1u);
    const auto row = book().cdsAdressBook.Rows()[0];
    EXPECT_EQ(Field(row, "Name"), "Berg, Anna ");
    EXPECT_EQ(Field(row, "Email"), "anna@example.org;");
    // The line break comes back as the single LF that was entered, and the Cyrillic letters as the
    // same UTF-8 bytes.
    EXPECT_EQ(Field(row, "BusinessStreet"), "\xD0\x9B\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD\xD0\xB0 1\n2");
    // The pending texts are used up by the dialog, so the next new contact starts blank.
    EXPECT_TRUE(book().PendingEmail.empty());
    EXPECT_TRUE(dm->Edit->Enabled());
    EXPECT_TRUE(dm->Delete->Enabled());

    // Stored in the file: a new module reads it back.
    dm.reset();
    // The old module is released first. The assignment alone would build the new module while the
    // old one still existed over the same folder.
    dm = std::make_unique<TAddressDM>(AddressBookOptions{.folder = folder.path()});
    ASSERT_EQ(book().cdsAdressBook.Count(), 1u);
    EXPECT_EQ(Field(book().cdsAdressBook.Rows()[0], "BusinessStreet"),
              "\xD0\x9B\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD\xD0\xB0 1\n2");
}

TEST_F(AddressWindows, TheMemoTakesAtMostItsWidth)
{
    TAdressProperty dialog(book());
    dialog.StartNew(book().NewContact());
    auto* memo = ui::ChildAs<QPlainTextEdit>(&dialog, "MemHomeStreet");
    // The text is set by the program and not typed, so the limit has to hold for text that arrives
    // in one piece as well.
    memo->setPlainText(QString(400, QLatin1Char('x')));
    // The surplus 100 characters are cut off; the first part of the text is not refused.
    EXPECT_EQ(memo->toPlainText().size(), 300);
}

TEST_F(AddressWindows, DeleteAsksAndYesSurvivesARestartWhileNoKeeps)
{
    Contact("Anna", "Berg", "a@example.org;");
    Contact("Bert", "Christ", "b@example.org;");
    // The second contact was created last and is therefore the current one, the one the question
    // is about.
    messages.Answer(Button::No);
    dm->Delete->Execute();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].caption, "Address Book");
    EXPECT_EQ(messages.Boxes()[0].text, "Are you sure you want to permanently delete the selected item(s)?");
    EXPECT_EQ(book().cdsAdressBook.Count(), 2u);

    messages.Answer(Button::Yes);
    dm->Delete->Execute();
    // One contact is left in memory; the restart below shows that the file agrees.
    EXPECT_EQ(book().cdsAdressBook.Count(), 1u);

    dm.reset();
    dm = std::make_unique<TAddressDM>(AddressBookOptions{.folder = folder.path()});
    ASSERT_EQ(book().cdsAdressBook.Count(), 1u);
    // The first contact is the survivor, so the deletion removed the selected row and not simply
    // the first.
    EXPECT_EQ(Field(book().cdsAdressBook.Rows()[0], "First"), "Anna");
}

TEST_F(AddressWindows, AnUnreadableFileIsReportedAtStart)
{
    dm.reset();
    // The file has to be in place before the module is built, since the book is loaded in its
    // construction; the fixture's own module is released before that.
    WriteFile(folder.path() / "addressbook.dat", "not a record file");
    // Queued ahead of the construction, as the warning appears before the constructor returns.
    messages.Answer(Button::Ok);
    dm = std::make_unique<TAddressDM>(AddressBookOptions{.folder = folder.path()});
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Warning);
    EXPECT_THAT(messages.Boxes()[0].text.toStdString(), HasSubstr("starts empty"));
    EXPECT_EQ(book().cdsAdressBook.Count(), 0u);
}

TEST_F(AddressWindows, GoOpensOnlyWebPages)
{
    UrlCatcher browser;
    // The handlers send these schemes to the catcher instead of the desktop. The file scheme is
    // caught too, so a local file opened by mistake would show up in the count.
    QDesktopServices::setUrlHandler("http", &browser, "Open");
    QDesktopServices::setUrlHandler("https", &browser, "Open");
    QDesktopServices::setUrlHandler("file", &browser, "Open");
    TAdressProperty dialog(book());
    dialog.StartNew(book().NewContact());
    ui::TypeInto(&dialog, "EdHomeWebPage", "www.example.org");
    ui::Click(&dialog, "btnHomeWebGo");
    ui::TypeInto(&dialog, "EdBusinessWebPage", "https://example.com/team");
    ui::Click(&dialog, "btnBusinessWebPage");
    // Each of the three refused texts opens one warning, so one answer is queued per round.
    for (const char* refused : {"file:///etc/passwd", "/bin/sh", "javascript:x"}) {
        messages.Answer(Button::Ok);
        ui::TypeInto(&dialog, "EdHomeWebPage", refused);
        ui::Click(&dialog, "btnHomeWebGo");
    }
    // Blanks count as no page at all: no warning and nothing opened, hence three boxes and not
    // four.
    ui::TypeInto(&dialog, "EdHomeWebPage", "   ");
    ui::Click(&dialog, "btnHomeWebGo");
    // The handlers are global and point to the local catcher. They are removed before the ASSERT
    // checks, which may leave the test early and would otherwise leave pointers to a destroyed
    // object behind.
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");

    // Both home and business pages arrive, in the order of the clicks; the first has gained the
    // http prefix.
    ASSERT_EQ(browser.opened.size(), 2u);
    EXPECT_EQ(browser.opened[0].toString(), "http://www.example.org");
    EXPECT_EQ(browser.opened[1].toString(), "https://example.com/team");
    ASSERT_EQ(messages.Boxes().size(), 3u);
    for (const auto& box : messages.Boxes()) {
        EXPECT_EQ(box.kind, ui::MessageKind::Warning);
        EXPECT_EQ(box.text, "Only web pages (http:// or https://) can be opened.");
    }
}

TEST_F(AddressWindows, TheListWindowShowsTheContactsAndADoubleClickEdits)
{
    Contact("Anna", "Berg", "a@example.org;b@example.org;", 1);
    Contact("Bert", "Christ", "bert@example.org");
    // Three steps for two windows: the list, the contact dialog on top of it, and the list again
    // to close it.
    ui::RunModal([&] { return dm->ListContact->Execute() ? 0 : -1; },
                 {[](QWidget* window) {
                      EXPECT_EQ(window->windowTitle(), "Address Book");
                      auto* grid = ui::ChildAs<ui::DbGrid>(window, "RxDBGrid1");
                      // The cell checks below need two rows and four columns, so both sizes are
                      // asserted first.
                      ASSERT_EQ(grid->model()->rowCount(), 2);
                      ASSERT_EQ(grid->model()->columnCount(), 4);
                      EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "E-Mail Address");
                      // The contact has no stored Display, so the name appears in style 1, with
                      // the two blanks around the empty middle name.
                      EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "Anna  Berg");
                      // DefaultEmail 1 selects the second address; the next row shows an address
                      // stored without a semicolon.
                      EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "b@example.org");
                      EXPECT_EQ(grid->model()->index(1, 1).data().toString(), "bert@example.org");
                      EXPECT_FALSE(ui::ChildAs<QPushButton>(window, "btnSearch")->isEnabled());
                      ui::SaveScreenshot(window, "addressbook_list");
                      grid->selectRow(1);
                      // visualRect gives the cell in coordinates of the viewport, which is why the
                      // mouse events go to the viewport and not to the grid itself.
                      const QPoint cell = grid->visualRect(grid->model()->index(1, 0)).center();
                      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
                      QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
                  },
                  [](QWidget* dialog) {
                      EXPECT_EQ(dialog->objectName(), "AdressProperty");
                      // The name of the second contact proves that the dialog edits the row under
                      // the mouse and not the first one.
                      EXPECT_EQ(ui::ChildAs<QLineEdit>(dialog, "EdFirst")->text(), "Bert");
                      ui::Click(dialog, "btnCancel");
                  },
                  [](QWidget* window) { ui::Click(window, "btnClose"); }});
}

TEST_F(AddressWindows, TheImportDialogMapsKnownColumnsAndTheMappingDialogChangesThem)
{
    const fs::path file = folder.path() / "contacts.csv";
    WriteFile(file, "Vorname,Name,Foo\r\nAnna,Berg,x\r\n");
    TAddrImportForm dialog;
    auto* import = ui::ChildAs<QPushButton>(&dialog, "btnImport");
    // There is nothing to import until a file has been read.
    EXPECT_FALSE(import->isEnabled());
    dialog.OpenFile(file);
    EXPECT_TRUE(import->isEnabled());
    auto* list = ui::ChildAs<QTreeWidget>(&dialog, "ListView");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const auto columns = dialog.Columns();
    EXPECT_EQ(columns[0].name, "Vorname");
    EXPECT_TRUE(columns[0].imported);
    EXPECT_EQ(columns[0].mapping, "Vorname");
    EXPECT_EQ(columns[1].mapping, "Name");
    EXPECT_TRUE(columns[1].imported);
    // A column with an unknown name is listed all the same, unchecked and without a mapping, so
    // the user can assign it.
    EXPECT_EQ(columns[2].name, "Foo");
    EXPECT_FALSE(columns[2].imported);
    EXPECT_EQ(columns[2].mapping, "");
    ui::SaveScreenshot(&dialog, "addressbook_import");

    // Without a selected entry nothing opens (a box would fail the run: no step for it).
    list->clearSelection();
    dialog.btnChangeMappingClick();

    // "Foo" to "Büro", imported.
    list->setCurrentItem(list->topLevelItem(2));
    ui::RunModal([&] { dialog.btnChangeMappingClick(); return 0; },
                 {[](QWidget* mapping) {
                     auto* combo = ui::ChildAs<QComboBox>(mapping, "ComboBox");
                     EXPECT_EQ(combo->count(), 27);
                     // A column without a mapping opens with the first of the 27 names selected,
                     // as the list has no entry for none.
                     EXPECT_EQ(combo->currentText(), "Vorname");
                     EXPECT_EQ(ui::ChildAs<QLabel>(mapping, "lblField")->text(), "Foo");
                     EXPECT_FALSE(ui::ChildAs<QCheckBox>(mapping, "cbImport")->isChecked());
                     // The last entry, index 26, is the last column name of the table of names.
                     combo->setCurrentIndex(26);
                     ui::ChildAs<QCheckBox>(mapping, "cbImport")->setChecked(true);
                     ui::SaveScreenshot(mapping, "addressbook_mapping");
                     ui::Click(mapping, "btnOk");
                 }});
    // The list of columns in the import dialog takes over both values from the mapping dialog
    // after OK; the mapping is kept in UTF-8.
    EXPECT_EQ(dialog.Columns()[2].mapping, "B\xC3\xBCro");
    EXPECT_TRUE(dialog.Columns()[2].imported);

    // Opened again, the mapping dialog selects "Büro".
    ui::RunModal([&] { dialog.btnChangeMappingClick(); return 0; },
                 {[](QWidget* mapping) {
                     EXPECT_EQ(ui::ChildAs<QComboBox>(mapping, "ComboBox")->currentText(), Q("B\xC3\xBCro"));
                     EXPECT_TRUE(ui::ChildAs<QCheckBox>(mapping, "cbImport")->isChecked());
                     ui::Click(mapping, "btnCancel");
                 }});
}

TEST_F(AddressWindows, ExportAndImportThroughTheModule)
{
    Contact("Anna", "Berg", "a@example.org;b@example.org;", 1);
    const fs::path file = folder.path() / "export.csv";
    ui::ScriptedFileDialogs files;
    // File dialogs are scripted like message boxes: the path is queued first and returned when the
    // dialog would open.
    files.Answer(QString::fromStdString(file.string()));
    dm->Export->Execute();
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_TRUE(files.Requests()[0].save);
    EXPECT_EQ(files.Requests()[0].options.fileName, "export.csv");
    EXPECT_EQ(files.Requests()[0].options.defaultSuffix, "csv");
    ASSERT_TRUE(fs::exists(file));

    // One more answer, for the file dialog that the button in the import window opens.
    files.Answer(QString::fromStdString(file.string()));
    ui::RunModal([&] { return dm->Import->Execute() ? 0 : -1; },
                 {[](QWidget* dialog) {
                     ui::Click(dialog, "btnOpenFile");
                     // The export writes all 27 columns, whether or not the contact has values for
                     // them.
                     EXPECT_EQ(ui::ChildAs<QTreeWidget>(dialog, "ListView")->topLevelItemCount(), 27);
                     ui::Click(dialog, "btnImport");
                 }});
    // The import adds a contact even though one with the same name exists; it does not merge the
    // two.
    ASSERT_EQ(book().cdsAdressBook.Count(), 2u);
    const auto imported = book().cdsAdressBook.Rows()[1];
    // The export holds the default address alone, so the copy has one address where the original
    // has two.
    EXPECT_EQ(Field(imported, "Email"), "b@example.org");
    // The import sets style 3, while the original without a stored style still shows as style 1.
    EXPECT_EQ(Field(imported, "Name"), "Berg, Anna ");

    // A folder that does not exist: the file and the reason in a box.
    const fs::path nowhere = folder.path() / "missing" / "export.csv";
    // The parent folder is missing, and the export does not create it.
    files.Answer(QString::fromStdString(nowhere.string()));
    messages.Answer(Button::Ok);
    dm->Export->Execute();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Error);
    EXPECT_THAT(messages.Boxes()[0].text.toStdString(), HasSubstr(nowhere.string()));

    // A file that is gone: the reason in a box, nothing imported.
    fs::remove(file);
    TAddrImportForm dialog;
    // This answer belongs to the box that OpenFile shows when it cannot read the file.
    messages.Answer(Button::Ok);
    dialog.OpenFile(file);
    // Boxes keeps those of the whole test, so the export error above is the first and this one the
    // second.
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_THAT(messages.Boxes()[1].text.toStdString(), HasSubstr(file.string()));
    // A failed read leaves the button as it was in a new dialog, so an import cannot be started
    // without columns.
    EXPECT_FALSE(ui::ChildAs<QPushButton>(&dialog, "btnImport")->isEnabled());
}

} // namespace
} // namespace ntg
