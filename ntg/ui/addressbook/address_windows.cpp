/*
 * Builds the contact list, the property dialog, the CSV import dialog and its mapping dialog in
 * code, and checks addresses edited in place. The list shows the book's table through a model and
 * runs actions handed in by its maker. The property dialog stores nothing itself: bindings carry
 * the plain fields, the address list and display choice are kept in widgets, and after OK the
 * caller collects both with UpdateRecord and Addresses. The import dialog likewise just gathers a
 * file name and a column mapping. Each form's constructor makes its widgets first, then a
 * FormTranslator, then calls Loaded().
 */
#include "ntg/ui/addressbook/address_windows.h"

#include "ntg/engine/filter/filter_engine.h"
#include "ntg/ui/message_prompter.h"
#include "ntg/ui/translation.h"
#include "platform/text/text.h"
#include "platform/ui/action.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/messages.h"
#include "platform/ui/ownership.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace ntg {

namespace {

// Passes the length along, since a string_view need not end with a zero byte.
QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Returns the object so that making and naming it fit into one expression. The names matter to the
// code as well: eventFilter recognises the home street memo by its name.
template <typename T> T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent)
{
    return Named(new QPushButton(text, parent), name);
}

// Marks the default address (image 0 of the address list's images).
constexpr int kDefaultMarkRole = Qt::UserRole + 1;

// The icon is for the eye alone. What counts as the default is the bool under kDefaultMarkRole,
// which Addresses() reads, so the two have to be set together.
QIcon DefaultMark(const QWidget* widget)
{
    return widget->style()->standardIcon(QStyle::SP_DialogApplyButton);
}

// A column `chars` characters wide, as the table gives its display widths.
int CharsWide(const QWidget& widget, int chars)
{
    // With an average character width of 7 pixels, a column of 20 characters gets 20 * 7 + 8 = 148
    // pixels.
    return chars * widget.fontMetrics().averageCharWidth() + 8;
}

// "*.csv" and every file, the suffix "csv".
QStringList CsvFilters()
{
    return {QStringLiteral("CSV (*.csv)"), QStringLiteral("* (*)")};
}

} // namespace

// --- TListContacts -------------------------------------------------------------------------------

TListContacts::TListContacts(AddressBook& book, const AddressActions& actions, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("ListContacts"));
    setWindowTitle(QStringLiteral("Address Book"));
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // With CustomizeWindowHint the title bar has just the parts listed here, so there are no
    // minimize and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    auto* menuBar = Named(new QMenuBar(this), "MenuAddress");
    auto* file = Named(menuBar->addMenu(QStringLiteral("File")), "File1");
    // Menu, popup menu and buttons share the same actions, so enabling or disabling an action in
    // the data module shows in all three places.
    file->addAction(actions.add->qaction());
    file->addAction(actions.edit->qaction());
    file->addAction(actions.remove->qaction());
    file->addSeparator();
    file->addAction(actions.import->qaction());
    file->addAction(actions.exportFile->qaction());
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("Exit"));
    layout->setMenuBar(menuBar);

    std::vector<ui::GridColumn> columns;
    for (const GridColumn& column : AddressGridColumns)
        columns.push_back({std::string(column.field), Q(column.title), CharsWide(*this, column.width)});
    // The form owns the model and the grid holds a plain pointer to it, which is why the
    // destructor has to take the model away from the grid.
    model_ = std::make_unique<ui::DatasetModel>(book.cdsAdressBook, std::move(columns));
    grid_ = Named(new ui::DbGrid(this), "RxDBGrid1");
    grid_->SetModel(model_.get());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->horizontalHeader()->setStretchLastSection(true);
    auto* popup = Named(new QMenu(grid_), "PopupMenu");
    popup->addAction(actions.add->qaction());
    popup->addAction(actions.edit->qaction());
    popup->addAction(actions.remove->qaction());
    popup->addSeparator();
    popup->addAction(actions.search->qaction());
    // Makes the grid send customContextMenuRequested instead of handling the menu itself; without
    // it the popup would not open.
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scrolling view reports the position relative to its viewport, not to its outer frame, so
    // the viewport has to do the mapping to the screen.
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(grid_->viewport()->mapToGlobal(at)); });
    layout->addWidget(grid_);

    auto* buttons = new QHBoxLayout;
    // The buttons stand in the row in the order of these calls. They are made without a caption,
    // and the stretch after Search pushes the others to the right.
    const auto bound = [this, buttons](const char* name, ui::Action* action) {
        auto* button = Named(new QPushButton(this), name);
        ui::Bind(button, action);
        buttons->addWidget(button);
    };
    bound("btnSearch", actions.search);
    buttons->addStretch();
    bound("btnAdd", actions.add);
    bound("btnEdit", actions.edit);
    bound("btnDelete", actions.remove);
    auto* btnClose = NamedButton("btnClose", QStringLiteral("Close"), this);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    SetModalResult(btnClose, ui::ModalResult::Cancel);
    SetCancelButton(btnClose);
    setFixedSize(620, 380);

    // Comes after the widgets whose texts it translates and before Loaded(). The form is its
    // owner, so the pointer need not be kept.
    new FormTranslator(this);
    Loaded();

    connect(exit, &QAction::triggered, this, [this] { CloseModal(ui::ModalResult::Cancel); });
    // The pointer is copied out because `actions` is a reference to the caller's list, which may
    // be a temporary that is gone long before the first double click.
    ui::Action* edit = actions.edit;
    connect(grid_, &QAbstractItemView::doubleClicked, this, [edit] { edit->Execute(); });
}

TListContacts::~TListContacts()
{
    // The grid goes with the form's children, after the model: it must not read it any more.
    grid_->SetModel(nullptr);
}

// --- The address list's delegate ---------------------------------------------------------------

AddressItemDelegate::AddressItemDelegate(std::function<bool(const std::string&)> accept, QObject* parent)
    : QStyledItemDelegate(parent), accept_(std::move(accept))
{
}

// Commits an edit made in the list in one of three ways: a blank or unchanged text is dropped, a
// text in which FirstEmail finds an address is written at once, and anything else is written only
// after the user has agreed.
void AddressItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    const std::string text = text::Trim(edit->text().toStdString());
    if (text.empty() || text == text::Trim(index.data().toString().toStdString()))
        return;
    if (!TFilter::FirstEmail(text).empty()) {
        model->setData(index, Q(text));
        return;
    }
    // The question waits until the editor has gone: a box now would take the focus from the
    // editor while it commits, and the commit would run a second time.
    QTimer::singleShot(0, model, [accept = accept_, model, row = QPersistentModelIndex(index), text] {
        // The persistent index follows its entry when rows above it come or go, and becomes
        // invalid when the entry is removed, in which case the user is not asked. The callback and
        // the text are copies, because the editor no longer exists by now.
        if (row.isValid() && accept(text))
            model->setData(row, Q(text));
    });
}

// --- TAdressProperty -----------------------------------------------------------------------------

TAdressProperty::TAdressProperty(AddressBook& book, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent), book_(book)
{
    setObjectName(QStringLiteral("AdressProperty"));
    setWindowTitle(QStringLiteral("Property"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    // The dialog takes the size its contents ask for and the user cannot change it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    pageControl_ = Named(new QTabWidget(this), "PageControl");
    layout->addWidget(pageControl_);

    // --- Summary ---
    summarySheet_ = AddPage("SummarySheet", QStringLiteral("Summary"),
                            QStringLiteral("Summary of information about this contact"), 0);
    {
        auto* form = new QGridLayout;
        int row = 0;
        // Adds one row of label, edit and an optional button. `row` is shared by reference, so the
        // order of the calls is the order on the page.
        const auto line = [&](const char* labelName, const QString& label, QLineEdit* edit,
                              QPushButton* go = nullptr) {
            form->addWidget(Named(new QLabel(label, summarySheet_), labelName), row, 0);
            form->addWidget(edit, row, 1);
            if (go)
                form->addWidget(go, row, 2);
            ++row;
        };
        // These two are not bound to a field, since they show composed values. StartEdit fills
        // them with the display name and the default address.
        edSummaryName_ = Named(new QLineEdit(summarySheet_), "EdSummaryName");
        edSummaryEmail_ = Named(new QLineEdit(summarySheet_), "EdSummaryEmail");
        for (QLineEdit* edit : {edSummaryName_, edSummaryEmail_})
            edit->setReadOnly(true);
        line("Label1", QStringLiteral("Name:"), edSummaryName_);
        line("Label2", QStringLiteral("E-Mail Adress:"), edSummaryEmail_);
        line("Label3", QStringLiteral("Home Phone:"), BoundEdit("EdSummaryHomePhone", "HomePhone", true));
        line("Label4", QStringLiteral("Mobile:"), BoundEdit("EdSummaryMobile", "HomeMobile", true));
        auto* personalGo = NamedButton("btnPersonalWebGo", QStringLiteral("Go"), summarySheet_);
        QLineEdit* personalPage = BoundEdit("EdSummaryPersonalWebPage", "HomeWepPage", true);
        line("Label5", QStringLiteral("Personal Web Page:"), personalPage, personalGo);
        line("Label6", QStringLiteral("Business Phone:"), BoundEdit("EdSummaryBusinessPhone", "BusinessPhone", true));
        line("Label7", QStringLiteral("Business Fax:"), BoundEdit("EdSummaryBusinessFax", "BusinessFax", true));
        line("Label8", QStringLiteral("Job Title:"), BoundEdit("EdSummaryJob", "BusinessJob", true));
        line("Label9", QStringLiteral("Departament:"), BoundEdit("EdSummaryDepartament", "BusinessDepartament", true));
        line("Label10", QStringLiteral("Office:"), BoundEdit("EdSummaryOffice", "BusinessOffice", true));
        line("Label11", QStringLiteral("Company Name:"), BoundEdit("EdSummaryCompany", "Company", true));
        auto* businessGo = NamedButton("btnGoSummaryBusinessPage", QStringLiteral("Go"), summarySheet_);
        QLineEdit* businessPage = BoundEdit("EdSummaryBusinessWebPage", "BusinessWebPage", true);
        line("Label12", QStringLiteral("Business Web Page:"), businessPage, businessGo);
        // The cast holds because AddPage gives every page a QVBoxLayout; another layout there
        // would break these lines and the similar ones below.
        static_cast<QVBoxLayout*>(summarySheet_->layout())->addLayout(form);
        static_cast<QVBoxLayout*>(summarySheet_->layout())->addStretch();
        // The text is read at the time of the click, so the button opens what the edit shows then.
        connect(personalGo, &QPushButton::clicked, this, [this, personalPage] { OpenWebPage(personalPage->text()); });
        connect(businessGo, &QPushButton::clicked, this, [this, businessPage] { OpenWebPage(businessPage->text()); });
    }

    // --- Name ---
    nameSheet_ = AddPage("NameSheet", QStringLiteral("Name"),
                         QStringLiteral("Enter name and email information about this contacts here."), 1);
    {
        auto* grid = new QGridLayout;
        edFirst_ = BoundEdit("EdFirst", "First");
        edMiddle_ = BoundEdit("EdMiddle", "Middle");
        edLast_ = BoundEdit("EdLast", "Last");
        edTitle_ = BoundEdit("EdTitle", "Title");
        edNick_ = BoundEdit("edNick", "Nickname");
        comboDisplay_ = Named(new QComboBox(nameSheet_), "ComboDisplay");
        comboDisplay_->setMinimumWidth(200);
        const auto label = [this](const char* name, const QString& text, QWidget* buddy) {
            auto* widget = Named(new QLabel(text, nameSheet_), name);
            widget->setBuddy(buddy);
            return widget;
        };
        grid->addWidget(label("lblFirst", QStringLiteral("First:"), edFirst_), 0, 0);
        grid->addWidget(edFirst_, 0, 1);
        grid->addWidget(label("lblMiddle", QStringLiteral("Middle:"), edMiddle_), 0, 2);
        grid->addWidget(edMiddle_, 0, 3);
        grid->addWidget(label("lblLast", QStringLiteral("Last:"), edLast_), 0, 4);
        grid->addWidget(edLast_, 0, 5);
        grid->addWidget(label("lblTitle", QStringLiteral("Title:"), edTitle_), 1, 0);
        grid->addWidget(edTitle_, 1, 1);
        grid->addWidget(label("lblDisplay", QStringLiteral("Display:"), comboDisplay_), 1, 2);
        grid->addWidget(comboDisplay_, 1, 3);
        grid->addWidget(label("lblNick", QStringLiteral("Nickname:"), edNick_), 1, 4);
        grid->addWidget(edNick_, 1, 5);

        auto* addresses = new QGridLayout;
        edEmail_ = Named(new QLineEdit(nameSheet_), "EdEmail");
        edEmail_->setMaxLength(100);
        auto* btnAdd = NamedButton("btnAdd", QStringLiteral("Add"), nameSheet_);
        btnEdit_ = NamedButton("btnEdit", QStringLiteral("Edit"), nameSheet_);
        btnRemove_ = NamedButton("btnRemove", QStringLiteral("Remove"), nameSheet_);
        btnDefault_ = NamedButton("btnDefault", QStringLiteral("Set as Default"), nameSheet_);
        // The list starts empty, so there is nothing to edit, remove or mark. btnUpdateStatus
        // enables the buttons with the first entry.
        for (QPushButton* button : {btnEdit_, btnRemove_, btnDefault_})
            button->setEnabled(false);
        listView1_ = Named(new QListWidget(nameSheet_), "ListView1");
        // Editing in place starts with the platform's edit key or through btnEditClick, but not
        // with a double click.
        listView1_->setEditTriggers(QAbstractItemView::EditKeyPressed);
        // A view does not take ownership of its delegate, so the list is also given as its parent.
        // The callback leads to this class's InvalidEmail, which asks in the current language.
        listView1_->setItemDelegate(new AddressItemDelegate(
            [this](const std::string& text) { return InvalidEmail(text); }, listView1_));
        listView1_->setMinimumHeight(110);
        addresses->addWidget(label("lblEmail", QStringLiteral("E-Mail Addresses:"), edEmail_), 0, 0);
        addresses->addWidget(edEmail_, 1, 0);
        addresses->addWidget(btnAdd, 1, 1);
        // The list covers rows 2 to 5 while the buttons take rows 2 to 4. Row 5 gets the spare
        // height, which keeps the buttons together at the top.
        addresses->addWidget(listView1_, 2, 0, 4, 1);
        addresses->addWidget(btnEdit_, 2, 1);
        addresses->addWidget(btnRemove_, 3, 1);
        addresses->addWidget(btnDefault_, 4, 1);
        addresses->setRowStretch(5, 1);
        auto* page = static_cast<QVBoxLayout*>(nameSheet_->layout());
        page->addLayout(grid);
        page->addLayout(addresses);

        // The entries of the display list are composed from the name parts, so they are built
        // again while the user types.
        for (QLineEdit* edit : {edFirst_, edMiddle_, edLast_, edNick_, edTitle_})
            connect(edit, &QLineEdit::textChanged, this, [this] { OnChangeNameSheet(); });
        connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
        connect(btnEdit_, &QPushButton::clicked, this, [this] { btnEditClick(); });
        connect(btnRemove_, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
        connect(btnDefault_, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
        // Both signals arrive after the change, when count() already gives the new number of
        // entries.
        connect(listView1_->model(), &QAbstractItemModel::rowsInserted, this, [this] { btnUpdateStatus(); });
        connect(listView1_->model(), &QAbstractItemModel::rowsRemoved, this, [this] { btnUpdateStatus(); });
    }

    // --- Home and Business ---
    const auto addressPage = [this](const char* name, const QString& caption, const QString& info, int picture,
                                    bool business) {
        // Builds the home or the business page from one pattern. `business` selects the field
        // prefix, the memo, the rows that only one page has and the name of the Go button.
        QWidget* sheet = AddPage(name, caption, info, picture);
        auto* form = new QFormLayout;
        int label = 0;
        const auto row = [&](const QString& text, QWidget* field) {
            auto* widget = new QLabel(text, sheet);
            // Labels are numbered in the order of the rows, giving "HomeSheetLabel1",
            // "HomeSheetLabel2" and so on. A row put in between changes the names of all labels
            // after it.
            widget->setObjectName(QStringLiteral("%1Label%2").arg(QString::fromLatin1(name)).arg(++label));
            widget->setBuddy(field);
            form->addRow(widget, field);
        };
        // Puts the edit and its button into one box, since a form row has room for a single field.
        // Without the zero margins the edit would not line up with the rows above.
        const auto withGo = [sheet](QLineEdit* edit, QPushButton* go) {
            auto* box = new QWidget(sheet);
            auto* line = new QHBoxLayout(box);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(edit);
            line->addWidget(go);
            box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            return box;
        };
        if (business)
            row(QStringLiteral("Company:"), BoundEdit("EdBusinessCompany", "Company"));
        QPlainTextEdit* street = business ? BoundMemo("MemoBusinessAddress", "BusinessStreet")
                                          : BoundMemo("MemHomeStreet", "HomeStreet");
        row(QStringLiteral("Street Address:"), street);
        const char* prefix = business ? "Business" : "Home";
        const auto field = [&](const char* what) { return std::string(prefix) + what; };
        // Derives both names from the prefix: on the home page "City" gives the edit "EdHomeCity"
        // bound to the field "HomeCity". A field name is passed when it differs from that rule, as
        // with "Depart", whose edit is "EdBusinessDepart" and whose field is
        // "BusinessDepartament".
        const auto edit = [&](const char* what, const char* fieldName) {
            const std::string editName = "Ed" + std::string(prefix) + what;
            return BoundEdit(editName.c_str(), fieldName ? fieldName : field(what).c_str());
        };
        row(QStringLiteral("City:"), edit("City", nullptr));
        row(QStringLiteral("State/Province:"), edit("State", nullptr));
        row(QStringLiteral("Zip Code:"), edit("Zip", nullptr));
        row(QStringLiteral("Country/Region:"), edit("Country", nullptr));
        QLineEdit* webPage;
        QPushButton* go;
        if (business) {
            row(QStringLiteral("Job Title:"), edit("Job", nullptr));
            row(QStringLiteral("Departament:"), edit("Depart", "BusinessDepartament"));
            row(QStringLiteral("Office:"), edit("Office", nullptr));
            row(QStringLiteral("Phone:"), edit("Phone", nullptr));
            row(QStringLiteral("Fax:"), edit("Fax", nullptr));
            webPage = edit("WebPage", "BusinessWebPage");
            go = NamedButton("btnBusinessWebPage", QStringLiteral("Go"), sheet);
        } else {
            row(QStringLiteral("Phone:"), edit("Phone", nullptr));
            row(QStringLiteral("Fax:"), edit("Fax", nullptr));
            row(QStringLiteral("Mobile:"), edit("Mobile", nullptr));
            // The table spells this field HomeWepPage. The name derived from the prefix,
            // HomeWebPage, is not among its fields, so it has to be given here.
            webPage = edit("WebPage", "HomeWepPage");
            go = NamedButton("btnHomeWebGo", QStringLiteral("Go"), sheet);
        }
        row(QStringLiteral("Web Page:"), withGo(webPage, go));
        static_cast<QVBoxLayout*>(sheet->layout())->addLayout(form);
        static_cast<QVBoxLayout*>(sheet->layout())->addStretch();
        connect(go, &QPushButton::clicked, this, [this, webPage] { OpenWebPage(webPage->text()); });
    };
    addressPage("HomeSheet", QStringLiteral("Home"),
                QStringLiteral("Enter home-related information about this contacts here"), 2, false);
    addressPage("BusinessSheet", QStringLiteral("Business"),
                QStringLiteral("Enter business-related information about this contacts here"), 3, true);

    auto* buttons = new QHBoxLayout;
    btnOk_ = NamedButton("btnOk", QStringLiteral("OK"), this);
    auto* btnCancel = NamedButton("btnCancel", QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    SetDefaultButton(btnOk_);
    // OK only ends the showing. Whoever opened the dialog then reads the values and stores the
    // contact, so the dialog must still exist at that point.
    SetModalResult(btnOk_, ui::ModalResult::Ok);
    SetModalResult(btnCancel, ui::ModalResult::Cancel);
    SetCancelButton(btnCancel);

    // Kept in a member, unlike in the other forms, because Text() looks up messages through it
    // later.
    translator_ = new FormTranslator(this);
    Loaded();

    // Creates the four entries of the display list, with the first one selected, before either
    // start method runs.
    OnChangeNameSheet();
}

// Adds a tab with a head line of picture and text and returns the page for the caller to fill.
// `picture` is an index into kPictures and has to be 0 to 3, as it is not checked. The tabs stand
// in the order of the calls.
QWidget* TAdressProperty::AddPage(const char* name, const QString& caption, const QString& info, int picture)
{
    auto* sheet = Named(new QWidget(pageControl_), name);
    auto* layout = new QVBoxLayout(sheet);
    auto* head = new QHBoxLayout;
    static constexpr QStyle::StandardPixmap kPictures[] = {QStyle::SP_FileDialogInfoView,
                                                           QStyle::SP_FileDialogDetailedView, QStyle::SP_DirHomeIcon,
                                                           QStyle::SP_ComputerIcon};
    auto* image = new QLabel(sheet);
    image->setPixmap(style()->standardIcon(kPictures[picture]).pixmap(32, 32));
    head->addWidget(image);
    auto* text = new QLabel(info, sheet);
    text->setObjectName(QString::fromLatin1(name) + QStringLiteral("Info"));
    head->addWidget(text, 1);
    layout->addLayout(head);
    pageControl_->addTab(sheet, caption);
    return sheet;
}

// A read-only edit joins summaryBindings_, any other bindings_, and only bindings_ takes part in
// StartNew and UpdateRecord. That matters for fields shown twice: HomePhone is on the summary and
// on the home page, and the value saved is the one from the home page.
QLineEdit* TAdressProperty::BoundEdit(const char* name, const char* field, bool readOnly)
{
    // The dialog is the parent for the moment; the layout the edit is put into moves it to its
    // page.
    auto* edit = Named(new QLineEdit(this), name);
    edit->setMinimumWidth(150);
    auto* binding = new ui::FieldBinding(book_.cdsAdressBook, field, edit);
    edit->setReadOnly(readOnly);
    (readOnly ? summaryBindings_ : bindings_).push_back(binding);
    return edit;
}

QPlainTextEdit* TAdressProperty::BoundMemo(const char* name, const char* field)
{
    auto* memo = Named(new QPlainTextEdit(this), name);
    // Room for three lines: with a line spacing of 16 pixels the height is 3 * 16 + 12 = 60.
    memo->setFixedHeight(3 * memo->fontMetrics().lineSpacing() + 12);
    // Tab goes on to the next field instead of putting a tab character into the street.
    memo->setTabChangesFocus(true);
    // Both street memos get the filter, but eventFilter acts on the home street alone, so Enter
    // still breaks the line in the business street.
    memo->installEventFilter(this);
    bindings_.push_back(new ui::FieldBinding(book_.cdsAdressBook, field, memo, /*editable=*/true));
    return memo;
}

// Enter in the home street memo does not break the line: it presses the dialog's OK.
bool TAdressProperty::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->objectName() == QLatin1String("MemHomeStreet")) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnOk_->click();
            // True ends the handling of the key here; otherwise the memo would also insert a line
            // break into the street.
            return true;
        }
    }
    return ui::Form::eventFilter(watched, event);
}

QString TAdressProperty::Text(std::string_view key, std::string_view fallback) const
{
    return translator_->Text(key, fallback);
}

// Starts the dialog for a contact that is not in the table yet, so the bindings are shown the
// draft instead of the table's current record.
void TAdressProperty::StartNew(const NewContactDraft& draft)
{
    for (ui::FieldBinding* binding : bindings_)
        binding->Show(draft.record);
    // The address counts only once it has been added to the list, because Addresses() reads the
    // list and not this edit.
    edEmail_->setText(Q(draft.email));
    // removeTab takes the page out of the tabs without deleting it. The page and its bound edits
    // live on as children, so it is hidden to keep it from showing up on its own.
    pageControl_->removeTab(pageControl_->indexOf(summarySheet_));
    summarySheet_->hide();
    pageControl_->setCurrentWidget(nameSheet_);
    OnChangeNameSheet();
}

// Starts the dialog for the current record. It fills what the bindings do not cover: the display
// choice, the address list and the two composed edits of the summary.
void TAdressProperty::StartEdit()
{
    const auto current = book_.cdsAdressBook.Current();
    if (!current)
        return;
    const dataset::Record contact = *book_.cdsAdressBook.Get(*current);
    pageControl_->setCurrentWidget(summarySheet_);
    OnChangeNameSheet();
    // Has to follow OnChangeNameSheet, which makes sure the entries exist. Display counts from 0
    // while the styles count from 1, so a stored 2 selects style 3, "Last, First Middle".
    comboDisplay_->setCurrentIndex(static_cast<int>(contact["Display"].AsInteger()));
    const int defaultIndex = static_cast<int>(contact["DefaultEmail"].AsInteger());
    FillEmailList(contact["Email"].AsText(), defaultIndex);
    // Both come from the stored record, so they keep showing the saved state while the user edits
    // the other pages.
    edSummaryName_->setText(Q(DisplayName(contact)));
    edSummaryEmail_->setText(Q(NthEmail(contact["Email"].AsText(), defaultIndex)));
}

void TAdressProperty::UpdateRecord(dataset::Record& contact) const
{
    // Display, Email and DefaultEmail have no binding and stay untouched here; they travel through
    // Addresses().
    ui::UpdateRecord(bindings_, contact);
}

ContactAddresses TAdressProperty::Addresses() const
{
    ContactAddresses addresses;
    addresses.display = comboDisplay_->currentIndex();
    // The two lists run in parallel: entry i of defaultMarks belongs to entry i of emails. Two
    // addresses with the second as default give the marks false, true.
    for (int i = 0; i < listView1_->count(); ++i) {
        addresses.emails.push_back(listView1_->item(i)->text().toStdString());
        addresses.defaultMarks.push_back(listView1_->item(i)->data(kDefaultMarkRole).toBool());
    }
    return addresses;
}

void TAdressProperty::OnChangeNameSheet()
{
    const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    const auto choices = DisplayChoices(text(edFirst_), text(edMiddle_), text(edLast_), text(edNick_));
    // Noted before the entries change. In an empty box it is -1, which the last line turns into 0.
    const int selected = comboDisplay_->currentIndex();
    // Rewriting the entries must not look like a choice made by the user, so the box sends no
    // signals until the method returns.
    const QSignalBlocker blocker(comboDisplay_);
    // Adds entries on the first call only. Later calls change the texts in place, so the chosen
    // style stays chosen while a name is typed.
    while (comboDisplay_->count() < static_cast<int>(choices.size()))
        comboDisplay_->addItem(QString());
    for (int i = 0; i < static_cast<int>(choices.size()); ++i)
        comboDisplay_->setItemText(i, Q(choices[static_cast<std::size_t>(i)]));
    comboDisplay_->setCurrentIndex(selected > 0 ? selected : 0);
}

void TAdressProperty::AddAddress(const QString& address, bool marked)
{
    auto* item = new QListWidgetItem(address);
    // List entries are not editable by default; without this flag neither the edit key nor
    // btnEditClick could open the editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(kDefaultMarkRole, marked);
    item->setIcon(marked ? DefaultMark(this) : QIcon());
    listView1_->addItem(item);
}

// Replaces the whole list. An index outside the list marks no entry, and for such a list
// DefaultEmailIndex gives 0, the first address.
void TAdressProperty::FillEmailList(const std::string& text, int defaultIndex)
{
    listView1_->clear();
    const auto emails = SplitEmails(text);
    for (std::size_t i = 0; i < emails.size(); ++i)
        AddAddress(Q(emails[i]), static_cast<int>(i) == defaultIndex);
    // clear() resets the model without reporting removed rows, so with an empty text no signal
    // would bring the buttons up to date.
    btnUpdateStatus();
}

// True means that the text may be used, either because it holds an address or because the user
// wants it all the same.
bool TAdressProperty::InvalidEmail(const std::string& text)
{
    MessagePrompter prompter;
    // The qualification is needed: within the class the plain name would find this method and not
    // the function in address_book.h.
    return ntg::InvalidEmail(text, prompter, [this](std::string_view key, std::string_view fallback) {
        return Text(key, fallback).toStdString();
    });
}

void TAdressProperty::btnAddClick()
{
    const std::string address = text::Trim(edEmail_->text().toStdString());
    // Blank text is sorted out first, so it raises no question. A text the user turns down stays
    // in the edit, where it can be corrected.
    if (address.empty() || !InvalidEmail(address))
        return;
    // The first address of an empty list becomes the default; later ones are added without the
    // mark.
    AddAddress(Q(address), listView1_->count() == 0);
    edEmail_->clear();
}

void TAdressProperty::btnEditClick()
{
    if (QListWidgetItem* item = listView1_->currentItem()) {
        listView1_->setFocus();
        // Opens the in-place editor. The check of the new text happens in the delegate when the
        // editor commits.
        listView1_->editItem(item);
    }
}

void TAdressProperty::btnRemoveClick()
{
    // Deleting the item also takes it out of the list, and deleting null does nothing. If it
    // carried the mark, no other entry takes it over, and DefaultEmailIndex then gives 0.
    delete listView1_->currentItem();
    btnUpdateStatus();
}

void TAdressProperty::btnDefaultClick()
{
    QListWidgetItem* selected = listView1_->currentItem();
    if (!selected || selected->data(kDefaultMarkRole).toBool())
        return;
    // Goes through all entries instead of setting just the chosen one, so the old mark disappears
    // in the same pass and one entry is left with it.
    for (int i = 0; i < listView1_->count(); ++i) {
        QListWidgetItem* item = listView1_->item(i);
        item->setData(kDefaultMarkRole, item == selected);
        item->setIcon(item == selected ? DefaultMark(this) : QIcon());
    }
}

void TAdressProperty::btnUpdateStatus()
{
    // Looks at the number of entries, not at the selection. The click handlers therefore cope with
    // a missing current entry themselves.
    const bool any = listView1_->count() > 0;
    for (QPushButton* button : {btnEdit_, btnRemove_, btnDefault_})
        button->setEnabled(any);
}

void TAdressProperty::OpenWebPage(const QString& text)
{
    const WebPageTarget target = CheckWebPage(text.toStdString());
    if (target.kind == WebPageTarget::Kind::Open) {
        // Only the address made by CheckWebPage is opened, not the contact's raw text, because
        // openUrl hands any scheme to the system. StrictMode keeps QUrl from repairing a malformed
        // address. A blank text reaches neither branch and nothing happens.
        QDesktopServices::openUrl(QUrl(Q(target.url), QUrl::StrictMode));
    } else if (target.kind == WebPageTarget::Kind::Refused) {
        ui::Messages().Show(ui::MessageKind::Warning, windowTitle(), Text(kInvalidWebPageKey, kInvalidWebPageText),
                            this);
    }
}

// --- TAddrMappingForm ----------------------------------------------------------------------------

TAddrMappingForm::TAddrMappingForm(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    // This form has no logic of its own: btnChangeMappingClick fills the label, the box and the
    // check mark before the showing and reads them again after OK.
    setObjectName(QStringLiteral("AddrMappingForm"));
    setWindowTitle(QStringLiteral("Change Mapping"));
    SetPosition(ui::Position::MainFormCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(
        Named(new QLabel(QStringLiteral("Select an address book field for the text field:"), this), "Label1"));
    lblField_ = Named(new QLabel(this), "lblField");
    // A copy of the label's font is changed and set again, so the size and family stay the same.
    QFont bold = lblField_->font();
    bold.setBold(true);
    lblField_->setFont(bold);
    layout->addWidget(lblField_);
    comboBox_ = Named(new QComboBox(this), "ComboBox");
    layout->addWidget(comboBox_);
    cbImport_ = Named(new QCheckBox(QStringLiteral("Import this field"), this), "cbImport");
    layout->addWidget(cbImport_);
    auto* buttons = new QHBoxLayout;
    auto* btnOk = NamedButton("btnOk", QStringLiteral("OK"), this);
    auto* btnCancel = NamedButton("btnCancel", QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    SetDefaultButton(btnOk);
    SetModalResult(btnOk, ui::ModalResult::Ok);
    SetModalResult(btnCancel, ui::ModalResult::Cancel);
    SetCancelButton(btnCancel);

    new FormTranslator(this);
    Loaded();
}

// --- TAddrImportForm -----------------------------------------------------------------------------

namespace {
// Column 0 of the list holds the name from the file and the check mark, column 1 the address
// book's column name. The list is the only place where the mapping is kept.
constexpr int kMappingColumn = 1;
}

TAddrImportForm::TAddrImportForm(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("AddrImportForm"));
    setWindowTitle(QStringLiteral("AddressBook Import (CSV)"));
    SetPosition(ui::Position::MainFormCenter);
    auto* layout = new QVBoxLayout(this);
    auto* group = Named(new QGroupBox(QStringLiteral("Import"), this), "GroupBox1");
    auto* inner = new QGridLayout(group);
    edNameFile_ = Named(new QLineEdit(group), "EdNameFile");
    // The name changes through OpenFile alone, so it belongs to the columns listed below it.
    edNameFile_->setReadOnly(true);
    auto* btnOpenFile = NamedButton("btnOpenFile", QStringLiteral("OpenFile"), group);
    listView_ = Named(new QTreeWidget(group), "ListView");
    listView_->setColumnCount(2);
    listView_->setHeaderLabels({QStringLiteral("Text Field"), QStringLiteral("Address Book Field")});
    listView_->setRootIsDecorated(false);
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView_->setColumnWidth(0, 200);
    listView_->setMinimumSize(440, 260);
    auto* btnChangeMapping = NamedButton("btnChangeMapping", QStringLiteral("Change Mapping ..."), group);
    inner->addWidget(edNameFile_, 0, 0);
    inner->addWidget(btnOpenFile, 0, 1);
    inner->addWidget(listView_, 1, 0, 1, 2);
    inner->addWidget(btnChangeMapping, 2, 0, Qt::AlignLeft);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    btnImport_ = NamedButton("btnImport", QStringLiteral("Import"), this);
    // Stays off until EdNameFileChange finds both a file name and at least one column.
    btnImport_->setEnabled(false);
    auto* btnCancel = NamedButton("btnCancel", QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btnImport_);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    SetModalResult(btnImport_, ui::ModalResult::Ok);
    SetModalResult(btnCancel, ui::ModalResult::Cancel);
    SetCancelButton(btnCancel);

    new FormTranslator(this);
    Loaded();

    connect(btnOpenFile, &QPushButton::clicked, this, [this] { btnOpenFileClick(); });
    connect(btnChangeMapping, &QPushButton::clicked, this, [this] { btnChangeMappingClick(); });
    connect(listView_, &QTreeWidget::itemDoubleClicked, this, [this] { btnChangeMappingClick(); });
    connect(edNameFile_, &QLineEdit::textChanged, this, [this] { EdNameFileChange(); });
    // OpenFile sets the file name before it adds the columns, so it is the signal for the first
    // inserted row that enables Import.
    connect(listView_->model(), &QAbstractItemModel::rowsInserted, this, [this] { EdNameFileChange(); });
    connect(listView_->model(), &QAbstractItemModel::rowsRemoved, this, [this] { EdNameFileChange(); });
}

std::filesystem::path TAddrImportForm::FileName() const
{
    return std::filesystem::path(edNameFile_->text().toStdString());
}

std::vector<CsvColumn> TAddrImportForm::Columns() const
{
    std::vector<CsvColumn> columns;
    // Unchecked columns are returned too. ImportCsv pairs the k-th value of a line with the k-th
    // column, so leaving one out would shift all columns after it.
    for (int i = 0; i < listView_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = listView_->topLevelItem(i);
        columns.push_back({item->text(0).toStdString(), item->checkState(0) == Qt::Checked,
                           item->text(kMappingColumn).toStdString()});
    }
    return columns;
}

void TAddrImportForm::btnOpenFileClick()
{
    const auto chosen = ui::Files().Open({.caption = QString(),
                                          .filters = CsvFilters(),
                                          .defaultSuffix = QStringLiteral("csv"),
                                          .directory = QString(),
                                          .fileName = QString()},
                                         this);
    // When the user cancels, the file and mapping chosen before remain.
    if (chosen)
        OpenFile(std::filesystem::path(chosen->toStdString()));
}

void TAddrImportForm::OpenFile(const std::filesystem::path& file)
{
    // Emptied before the new file is read, so a file that fails to load leaves no columns of the
    // previous one behind.
    listView_->clear();
    edNameFile_->setText(QString::fromStdString(file.string()));
    const CsvHeader header = ReadCsvHeader(file);
    if (!header.error.empty()) {
        ui::Messages().Show(ui::MessageKind::Error, windowTitle(), Q(header.error), this);
        return;
    }
    for (const CsvColumn& column : header.columns) {
        auto* item = new QTreeWidgetItem({Q(column.name), Q(column.mapping)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The state is set for unmapped columns as well, because a row without a check state shows
        // no check box and the user could not include it.
        item->setCheckState(0, column.imported ? Qt::Checked : Qt::Unchecked);
        listView_->addTopLevelItem(item);
    }
}

void TAddrImportForm::btnChangeMappingClick()
{
    QTreeWidgetItem* item = listView_->currentItem();
    // An item can be current without being selected, so both are asked for; otherwise a row that
    // is not highlighted could be changed.
    if (!item || !item->isSelected())
        return;
    TAddrMappingForm mapping(ui::Ownership::OwnerOf(this), this);
    // Filled in the order of ColumnNames, which is what lets the position be worked out from
    // ColumnIndex below.
    for (std::string_view name : ColumnNames)
        mapping.ComboBox()->addItem(Q(name));
    mapping.cbImport()->setChecked(item->checkState(0) == Qt::Checked);
    mapping.lblField()->setText(item->text(0));
    const int mapped = ColumnIndex(item->text(kMappingColumn).toStdString());
    // ColumnIndex counts from 1 and the box from 0: a column mapped to the fourth name selects
    // entry 3. An unmapped column gives -1 and starts at the first name.
    mapping.ComboBox()->setCurrentIndex(mapped > 0 ? mapped - 1 : 0);
    if (mapping.ShowModal() != ui::ModalResult::Ok)
        return;
    // OK writes the shown name even for a column that was unmapped before. Whether the column is
    // imported depends on the check mark alone.
    if (mapping.ComboBox()->currentIndex() >= 0)
        item->setText(kMappingColumn, mapping.ComboBox()->currentText());
    item->setCheckState(0, mapping.cbImport()->isChecked() ? Qt::Checked : Qt::Unchecked);
}

void TAddrImportForm::EdNameFileChange()
{
    // Both parts are needed: a file whose header could not be read has a name but no columns, and
    // then there is nothing to import.
    btnImport_->setEnabled(!edNameFile_->text().isEmpty() && listView_->topLevelItemCount() > 0);
}

} // namespace ntg
