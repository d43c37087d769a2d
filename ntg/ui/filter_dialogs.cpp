/*
 * Implements the dialogs for filter categories and rules, and the adapter through which the filter
 * module opens them. Every QtFilterDialogs call builds its form under the module's owner node and
 * the main window. The category, find and file calls show the dialog at once and return an empty
 * or false result on cancel. The rule dialog is handed out as an object: the module fills its
 * values, shows it and reads them back. While it is open, the form passes its state to
 * CheckRuleInput, which decides without touching any widget, and then applies the answer.
 */
#include "ntg/ui/filter_dialogs.h"

#include "ntg/ui/checked_combo_box.h"
#include "ntg/ui/translation.h"
#include "platform/text/text.h"
#include "platform/ui/ownership.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ntg {

namespace {

// The module's dialogs belong to it, so their keys read "FilterDM.ChangeRuleForm.Caption".
QObject* FilterDataOwner()
{
    // The node is found by name, which gives the dialogs their place in the ownership tree without
    // a real module object at hand.
    return ui::Ownership::Node(QStringLiteral("FilterDM"));
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

template <typename T> T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent)
{
    return Named(new QLabel(text, parent), name);
}

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent)
{
    return Named(new QPushButton(text, parent), name);
}

// "Text files|*.txt|All|*.*" as Qt's "Text files (*.txt)"; "*.*" means every file.
QStringList QtFilters(std::string_view pairs)
{
    const QStringList parts = QString::fromUtf8(pairs.data(), static_cast<qsizetype>(pairs.size())).split('|');
    QStringList filters;
    // Takes the parts two at a time. "Text files|*.txt|All|*.*" splits into four parts and gives
    // "Text files (*.txt)" and "All (*)". A last part without a partner is dropped, so three parts
    // give one filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = parts[i + 1] == QStringLiteral("*.*") ? QStringLiteral("*") : parts[i + 1];
        filters << QStringLiteral("%1 (%2)").arg(parts[i], pattern);
    }
    return filters;
}

// A cancelled dialog arrives as an empty optional and leaves as one, so callers can tell it from a
// chosen path.
std::optional<std::filesystem::path> PathOf(const std::optional<QString>& chosen)
{
    if (!chosen)
        return std::nullopt;
    return std::filesystem::path(chosen->toStdString());
}

} // namespace

// --- The rule dialog's checks --------------------------------------------------------------

RuleInputEffect CheckRuleInput(const RuleInput& input)
{
    // Works on local copies of the operator index and its validity. The attachment rule below may
    // replace both, and the later decisions must see the replaced values, not those in the input.
    RuleInputEffect effect;
    int op = input.operatorIndex;
    bool opSelected = op >= 0 && op < input.operatorCount;
    const auto& checked = input.checkedFields;
    // The attachment field excludes all others and fixes the operator. If fields 0 and
    // kAttachmentFieldIndex are both checked, 0 goes into the uncheck list and the operator is
    // forced to kContainsOperatorIndex, with the operator and case controls locked.
    if (std::find(checked.begin(), checked.end(), kAttachmentFieldIndex) != checked.end()) {
        std::copy_if(checked.begin(), checked.end(), std::back_inserter(effect.uncheck),
                     [](int field) { return field != kAttachmentFieldIndex; });
        effect.forcedOperator = kContainsOperatorIndex;
        effect.operatorAndCaseEnabled = false;
        op = kContainsOperatorIndex;
        // The forced operator counts as selected as long as the list has any operators, whatever
        // was selected before.
        opSelected = input.operatorCount > 0;
    }
    // Operators are told apart by position: from kFirstOperatorWithoutContent on, none needs
    // content. The order of the operator list therefore matters to this check.
    const bool takesNoContent = op >= kFirstOperatorWithoutContent;
    // A rule is complete with at least one field, a selected operator and, where the operator
    // needs it, some content. One checked field with an operator that takes no content is complete
    // even if the text is empty: OK is enabled and the content edit disabled. While something is
    // missing, the edit stays enabled so that the user can supply it.
    const bool complete = !checked.empty() && opSelected && (takesNoContent || !input.contentEmpty);
    effect.okEnabled = complete;
    effect.contentEnabled = complete ? input.contentEnabled && !takesNoContent : true;
    return effect;
}

// --- TAddCategory ----------------------------------------------------------------------------

TAddCategory::TAddCategory(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("AddCategory"));
    setWindowTitle(QStringLiteral("Add category"));
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    // Keeps the dialog at its size hint, so it grows and shrinks by itself when the middle panel
    // is shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* topPanel = Named(new QWidget(this), "TopPanel");
    auto* top = new QGridLayout(topPanel);
    top->setContentsMargins(0, 0, 0, 0);
    categoryName_ = Named(new QLineEdit(topPanel), "CategoryName");
    categoryName_->setMaxLength(100); // the width of NameCategory
    categoryName_->setMinimumWidth(260);
    action_ = Named(new QComboBox(topPanel), "Action");
    auto* label1 = NamedLabel("Label1", QStringLiteral("Category name"), topPanel);
    auto* label2 = NamedLabel("Label2", QStringLiteral("Action"), topPanel);
    label1->setBuddy(categoryName_);
    label2->setBuddy(action_);
    top->addWidget(label1, 0, 0);
    top->addWidget(categoryName_, 1, 0);
    top->addWidget(label2, 2, 0);
    top->addWidget(action_, 3, 0);
    layout->addWidget(topPanel);

    // Lists for an action that a user's "Action.dat" may add; nothing reads them.
    middlePanel_ = Named(new QWidget(this), "MiddlePanel");
    auto* middle = new QHBoxLayout(middlePanel_);
    middle->setContentsMargins(0, 0, 0, 0);
    // Builds one titled list with its add and remove buttons. The three pointers are passed by
    // reference and filled in here, while the widgets themselves belong to the group and the group
    // to the panel.
    const auto listGroup = [this](const char* name, const QString& title, QListWidget*& list,
                                         QPushButton*& add, QPushButton*& remove, const char* listName,
                                         const char* addName, const char* removeName) {
        auto* group = Named(new QGroupBox(title, middlePanel_), name);
        auto* box = new QHBoxLayout(group);
        list = Named(new QListWidget(group), listName);
        list->setFixedSize(170, 90);
        auto* buttons = new QVBoxLayout;
        add = NamedButton(addName, QStringLiteral("+"), group);
        remove = NamedButton(removeName, QStringLiteral("-"), group);
        for (QPushButton* button : {add, remove}) {
            // Uses the preferred height as the width, which makes the small buttons about square.
            button->setFixedWidth(button->sizeHint().height());
            buttons->addWidget(button);
        }
        buttons->addStretch();
        box->addWidget(list);
        box->addLayout(buttons);
        return group;
    };
    QListWidget* emailList = nullptr;
    QPushButton *btnAddFile = nullptr, *btnDeleteFile = nullptr, *btnAddEmail = nullptr, *btnDeleteEmail = nullptr;
    middle->addWidget(listGroup("GroupBox1", QStringLiteral("Attach a file"), fileList_, btnAddFile, btnDeleteFile,
                                "FileList", "btnAddFile", "btnDeleteFile"));
    middle->addWidget(listGroup("GroupBox2", QStringLiteral("List of Email's"), emailList, btnAddEmail,
                                btnDeleteEmail, "EmailList", "btnAddEmail", "btnDeleteEmail"));
    // Hidden until CategoryNameChange finds the action at kListsActionIndex selected.
    middlePanel_->hide();
    layout->addWidget(middlePanel_);

    auto* bottomPanel = Named(new QWidget(this), "BottomPanel");
    auto* bottom = new QHBoxLayout(bottomPanel);
    bottom->setContentsMargins(0, 6, 0, 0);
    btnOk_ = NamedButton("btnOk", QStringLiteral("&Ok"), bottomPanel);
    btnOk_->setEnabled(false);
    auto* btnCancel = NamedButton("btnCancel", QStringLiteral("Cancel"), bottomPanel);
    bottom->addStretch();
    bottom->addWidget(btnOk_);
    bottom->addWidget(btnCancel);
    layout->addWidget(bottomPanel);

    SetDefaultButton(btnOk_);
    SetModalResult(btnOk_, ui::ModalResult::Ok);
    SetModalResult(btnCancel, ui::ModalResult::Cancel);
    SetCancelButton(btnCancel);

    new FormTranslator(this);
    Loaded();

    // Both the name and the action decide whether OK is enabled, so a change in either runs the
    // same check.
    connect(categoryName_, &QLineEdit::textChanged, this, [this] { CategoryNameChange(); });
    connect(action_, &QComboBox::currentIndexChanged, this, [this] { CategoryNameChange(); });
    connect(btnAddFile, &QPushButton::clicked, this, [this] { btnAddFileClick(); });
    connect(btnDeleteFile, &QPushButton::clicked, this, [this] { btnDeleteFileClick(); });
}

// Filling the controls fires the signals connected in the constructor, so CategoryNameChange runs
// along the way and sets the OK button from what it finds. The caller's okEnabled must be applied
// last or those runs would override it.
void TAddCategory::SetValues(const CategoryDialogValues& values)
{
    action_->clear();
    for (const std::string& name : values.actions)
        action_->addItem(Q(name));
    // An index outside the list selects nothing: with three actions, 0 to 2 are accepted, while 3
    // or -1 leaves the box without a selection.
    const bool listed = values.actionIndex >= 0 && values.actionIndex < action_->count();
    action_->setCurrentIndex(listed ? values.actionIndex : -1);
    categoryName_->setText(Q(values.categoryName));
    btnOk_->setEnabled(values.okEnabled);
}

// Writes only the name and the chosen action; the other values stay as the caller set them. The
// name goes out as typed, including blanks at its ends. Without a selection the index is -1 and
// the action text is empty.
void TAddCategory::ReadValues(CategoryDialogValues& values) const
{
    values.categoryName = categoryName_->text().toStdString();
    values.actionIndex = action_->currentIndex();
    values.actionText = action_->currentText().toStdString();
}

void TAddCategory::CategoryNameChange()
{
    // A name of blanks only counts as empty, so three spaces keep OK disabled even with an action
    // selected.
    btnOk_->setEnabled(action_->currentIndex() >= 0 && !text::Trim(categoryName_->text().toStdString()).empty());
    middlePanel_->setVisible(action_->currentIndex() == kListsActionIndex);
}

void TAddCategory::btnAddFileClick()
{
    const std::optional<QString> file = ui::Files().Open(RuleFileDialogOptions(), this);
    // A cancelled dialog adds nothing, and neither does a file already listed. The comparison is
    // exact and case-sensitive, so paths that differ only in case are both kept.
    if (file && fileList_->findItems(*file, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        fileList_->addItem(*file);
}

void TAddCategory::btnDeleteFileClick()
{
    // Deleting an item also removes it from its list. With no current item the pointer is null and
    // the delete does nothing.
    delete fileList_->currentItem();
}

// --- TChangeRuleForm -------------------------------------------------------------------------

TChangeRuleForm::TChangeRuleForm(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("ChangeRuleForm"));
    setWindowTitle(QStringLiteral("Add/Change rule"));
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    // As the size is fixed to the hint, showing the "Add as new" button adjusts the layout without
    // a manual resize.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* fields = new QGridLayout;
    fieldCombo_ = Named(new TCheckedComboBox(this), "FieldCombo");
    fieldCombo_->SetEmptyValue("<none>");
    fieldCombo_->SetDropDownLines(4);
    fieldCombo_->SetCapSelectAll(QStringLiteral("&Select All"));
    fieldCombo_->SetCapDeSelectAll(QStringLiteral("&DeSelect All"));
    fieldCombo_->setMinimumWidth(280);
    ruleCombo_ = Named(new QComboBox(this), "RuleCombo");
    ruleCombo_->setMaxVisibleItems(4);
    content_ = Named(new QLineEdit(this), "Content");
    content_->setMaxLength(200); // the width of the rule's Content
    caseMatch_ = Named(new QCheckBox(QStringLiteral("Case match"), this), "CaseMatch");
    // This initial state is also the default rule value: QtRuleDialog copies it into its values
    // when it is created.
    caseMatch_->setChecked(true);
    auto* label1 = NamedLabel("Label1", QStringLiteral("Fields"), this);
    auto* label2 = NamedLabel("Label2", QStringLiteral("Rules"), this);
    auto* label3 = NamedLabel("Label3", QStringLiteral("Content"), this);
    label2->setBuddy(ruleCombo_);
    label3->setBuddy(content_);
    fields->addWidget(label1, 0, 0);
    fields->addWidget(fieldCombo_, 0, 1);
    fields->addWidget(label2, 1, 0);
    fields->addWidget(ruleCombo_, 1, 1);
    fields->addWidget(label3, 2, 0);
    fields->addWidget(content_, 2, 1);
    fields->addWidget(caseMatch_, 3, 1);
    layout->addLayout(fields);
    layout->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    btnAsNew_ = NamedButton("btnAsNew", QStringLiteral("&Add as new"), this);
    // Shown by QtRuleDialog::ShowModal only when the values ask for it.
    btnAsNew_->hide();
    btnOk_ = NamedButton("btnOk", QStringLiteral("&Ok"), this);
    btnOk_->setEnabled(false);
    auto* btnCancel = NamedButton("btnCancel", QStringLiteral("&Cancel"), this);
    buttons->addWidget(btnAsNew_);
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    SetDefaultButton(btnOk_);
    // A result of its own keeps this button apart from Ok, so the caller can add a rule instead of
    // changing the current one.
    SetModalResult(btnAsNew_, kAddAsNewResult);
    SetModalResult(btnOk_, ui::ModalResult::Ok);
    SetModalResult(btnCancel, ui::ModalResult::Cancel);
    SetCancelButton(btnCancel);

    new FormTranslator(this);
    Loaded();

    // One check serves every control, because whether the rule is complete depends on all of them
    // together.
    const auto check = [this] { FieldComboClick(); };
    fieldCombo_->OnChange = check;
    fieldCombo_->OnClick = check;
    fieldCombo_->OnEnter = check;
    fieldCombo_->OnExit = check;
    connect(content_, &QLineEdit::textChanged, this, check);
    connect(ruleCombo_, &QComboBox::currentIndexChanged, this, check);
    // currentIndexChanged is silent when the user picks the entry already selected; activated
    // reports that case too.
    connect(ruleCombo_, &QComboBox::activated, this, check);
    // Focus and mouse events of these two have no signal to connect to, so eventFilter picks them
    // up.
    content_->installEventFilter(this);
    ruleCombo_->installEventFilter(this);
}

bool TChangeRuleForm::eventFilter(QObject* watched, QEvent* event)
{
    // Focus moves while a form is taken apart too; only a shown form checks.
    switch (isVisible() ? event->type() : QEvent::None) {
    // These events rerun the check for either watched control, even when no value has changed.
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::MouseButtonRelease:
        FieldComboClick();
        break;
    // A double click counts only on the operator box; in the content edit it just selects text.
    case QEvent::MouseButtonDblClick:
        if (watched == ruleCombo_)
            FieldComboClick();
        break;
    default:
        break;
    }
    // The event is only observed here. The base class decides about it, so typing and selecting
    // still work as usual.
    return ui::Form::eventFilter(watched, event);
}

void TChangeRuleForm::FieldComboClick()
{
    // Applying the effect below changes the field and operator boxes, whose signals lead back
    // here. The flag stops that nested run, which would otherwise work on a half-applied state.
    if (checking_)
        return;
    checking_ = true;
    RuleInput input;
    // The position in the combo box serves as the field number, so its items must be in the order
    // that CheckRuleInput expects, with the attachment field at kAttachmentFieldIndex.
    for (int i = 0; i < static_cast<int>(fieldCombo_->Items().size()); ++i)
        if (fieldCombo_->IsChecked(i))
            input.checkedFields.push_back(i);
    input.operatorCount = ruleCombo_->count();
    input.operatorIndex = ruleCombo_->currentIndex();
    input.contentEmpty = content_->text().isEmpty();
    input.contentEnabled = content_->isEnabled();
    // The effect already takes the forced operator into account, so a single pass is enough even
    // though the controls change afterwards.
    const RuleInputEffect effect = CheckRuleInput(input);
    btnOk_->setEnabled(effect.okEnabled);
    content_->setEnabled(effect.contentEnabled);
    for (int field : effect.uncheck)
        fieldCombo_->SetChecked(field, false);
    // Set only when the attachment field is checked; in other cases the user's choice of operator
    // is left alone.
    if (effect.forcedOperator)
        ruleCombo_->setCurrentIndex(*effect.forcedOperator);
    ruleCombo_->setEnabled(effect.operatorAndCaseEnabled);
    caseMatch_->setEnabled(effect.operatorAndCaseEnabled);
    checking_ = false;
}

// --- TFindCategoryForm -----------------------------------------------------------------------

TFindCategoryForm::TFindCategoryForm(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("FindCategoryForm"));
    setWindowTitle(QStringLiteral("Find filter by name category"));
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    nameCategory_ = Named(new QLineEdit(this), "NameCategory");
    nameCategory_->setMinimumWidth(260);
    auto* label1 = NamedLabel("Label1", QStringLiteral("Enter name category"), this);
    label1->setBuddy(nameCategory_);
    layout->addWidget(label1);
    layout->addWidget(nameCategory_);
    layout->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    btnFind_ = NamedButton("btnFind", QStringLiteral("&Find"), this);
    // Disabled because the edit starts empty; NameCategoryChange enables it with the first
    // character.
    btnFind_->setEnabled(false);
    auto* btnCancel = NamedButton("btnCancel", QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btnFind_);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnFind_, &QPushButton::clicked, this, [this] { NameCategoryChange(); });
    SetDefaultButton(btnFind_);
    SetModalResult(btnFind_, ui::ModalResult::Ok);
    SetModalResult(btnCancel, ui::ModalResult::Cancel);
    SetCancelButton(btnCancel);

    new FormTranslator(this);
    Loaded();

    connect(nameCategory_, &QLineEdit::textChanged, this, [this] { NameCategoryChange(); });
}

// The text is returned as typed, without trimming.
std::string TFindCategoryForm::NameCategory() const
{
    return nameCategory_->text().toStdString();
}

// Any character will do here, so a single space enables Find, unlike the category dialog, which
// ignores blanks.
void TFindCategoryForm::NameCategoryChange()
{
    btnFind_->setEnabled(!nameCategory_->text().isEmpty());
}

// --- QtFilterDialogs -------------------------------------------------------------------------

namespace {

// The rule dialog as the module drives it: values in, the form shown, values out.
class QtRuleDialog : public RuleDialog {
public:
    QtRuleDialog() : form_(FilterDataOwner(), ui::MainForm::Main())
    {
        // Starts the values from the form's own default, so a caller that does not set caseMatch
        // gets the box as the form was built.
        values_.caseMatch = form_.CaseMatch().isChecked();
    }

    RuleDialogValues& Values() override { return values_; }
    // The field box is handed out directly, so what the module checks in it takes effect at once.
    // The remaining settings travel through Values() and reach the form only in ShowModal.
    CheckedComboBox& FieldCombo() override { return form_.FieldCombo(); }

    // Copies the values into the form, runs it and copies the state back. The operator list is
    // rebuilt each time, so showing the same dialog again does not double its entries. Changes
    // made while filling also fire the form's signals, which lets FieldComboClick work out the
    // enabled states before the user sees them.
    RuleDialogResult ShowModal() override
    {
        QComboBox& rules = form_.RuleCombo();
        rules.clear();
        for (const std::string& name : values_.operators)
            rules.addItem(Q(name));
        // An operator index outside the list leaves nothing selected, and the rule then counts as
        // incomplete until the user picks an operator.
        const bool listed = values_.operatorIndex >= 0 && values_.operatorIndex < rules.count();
        rules.setCurrentIndex(listed ? values_.operatorIndex : -1);
        form_.Content().setText(Q(values_.content));
        form_.CaseMatch().setChecked(values_.caseMatch);
        form_.AsNewButton().setVisible(values_.asNewShown);

        const int result = form_.ShowModal();

        // The values are read back whatever the result, so after a cancel they hold the abandoned
        // input. The caller has to look at the result before using them.
        values_.operatorIndex = rules.currentIndex();
        values_.operatorText = rules.currentText().toStdString();
        values_.content = form_.Content().text().toStdString();
        values_.caseMatch = form_.CaseMatch().isChecked();
        switch (result) {
        case ui::ModalResult::Ok:
            return RuleDialogResult::Ok;
        case kAddAsNewResult:
            return RuleDialogResult::AddAsNew;
        // Every result other than the two above, however the form was closed, counts as a cancel.
        default:
            return RuleDialogResult::Cancel;
        }
    }

private:
    RuleDialogValues values_;
    // Lives as long as the dialog object, so the controls can still be read after the form has
    // closed.
    TChangeRuleForm form_;
};

} // namespace

// One set of options for export, import and the category dialog's file list, so all three offer
// the same filters, suffix and file name.
ui::FileDialogOptions RuleFileDialogOptions()
{
    ui::FileDialogOptions options;
    options.filters = QtFilters(kRuleFileFilter);
    // Passes the length along with the pointer, so the conversion does not depend on a terminating
    // zero.
    options.defaultSuffix = QString::fromLatin1(kRuleFileExtension.data(), kRuleFileExtension.size());
    options.fileName = QString::fromLatin1(kRuleFileName.data(), kRuleFileName.size());
    return options;
}

// The caller's values change only on Ok; after a cancel they are exactly as passed in.
bool QtFilterDialogs::ShowCategoryDialog(CategoryDialogValues& values)
{
    TAddCategory dialog(FilterDataOwner(), ui::MainForm::Main());
    dialog.SetValues(values);
    if (dialog.ShowModal() != ui::ModalResult::Ok)
        return false;
    dialog.ReadValues(values);
    return true;
}

std::unique_ptr<RuleDialog> QtFilterDialogs::NewRuleDialog()
{
    // Each call builds a fresh form that the caller owns, and releasing the pointer destroys the
    // form with it.
    return std::make_unique<QtRuleDialog>();
}

// An empty optional means the user cancelled. A returned name has at least one character, since
// Find is disabled for an empty edit.
std::optional<std::string> QtFilterDialogs::ShowFindCategoryDialog()
{
    TFindCategoryForm dialog(FilterDataOwner(), ui::MainForm::Main());
    if (dialog.ShowModal() != ui::ModalResult::Ok)
        return std::nullopt;
    return dialog.NameCategory();
}

// Uses the save dialog, whereas ChooseImportFile uses the open dialog with the same options. Both
// only return a path; no file is read or written here.
std::optional<std::filesystem::path> QtFilterDialogs::ChooseExportFile()
{
    return PathOf(ui::Files().Save(RuleFileDialogOptions(), ui::MainForm::Main()));
}

std::optional<std::filesystem::path> QtFilterDialogs::ChooseImportFile()
{
    return PathOf(ui::Files().Open(RuleFileDialogOptions(), ui::MainForm::Main()));
}

} // namespace ntg
