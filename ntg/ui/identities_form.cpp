/*
 * Lets the user pick an identity and confirm it with its password, or add a new one. The identity
 * table's current row carries the choice: picking an entry makes its row current, and Continue
 * checks the password against that row. Callers learn the outcome from the modal result, Ok or
 * Cancel. OnShow refills the list for each showing, while the table subscription lasts as long as
 * the form.
 */
#include "ntg/ui/identities_form.h"

#include "ntg/engine/records/data_module.h"
#include "ntg/engine/records/password_scrambling.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/translation.h"
#include "platform/text/text.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ntg {

namespace {
// Entries carry their identity's id: two identities may share a name.
constexpr int kIdRole = Qt::UserRole;
} // namespace

// The widgets are named before the translator is made, and the handlers are connected after
// Loaded(). The table and the password dialog are held by reference and must outlive the form.
IdentitiesForm::IdentitiesForm(DataModule& dm, PasswordDlg& passwordDlg, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent), dm_(dm), passwordDlg_(passwordDlg)
{
    setObjectName(QStringLiteral("IdentitiesForm"));
    setWindowTitle(QStringLiteral("Choose your identity"));
    SetPosition(ui::Position::ScreenCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* fields = new QGridLayout;
    auto* label1 = new QLabel(QStringLiteral("Identity"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    identities_ = new QComboBox(this);
    identities_->setObjectName(QStringLiteral("IdentitiesComboBox"));
    identities_->setMinimumWidth(220);
    auto* label2 = new QLabel(QStringLiteral("Password"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("PasswordEdit"));
    ui::MaskEdit(password_);
    label1->setBuddy(identities_);
    label2->setBuddy(password_);
    fields->addWidget(label1, 0, 0);
    fields->addWidget(identities_, 0, 1);
    fields->addWidget(label2, 1, 0);
    fields->addWidget(password_, 1, 1);
    layout->addLayout(fields);
    layout->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    auto* newButton = new QPushButton(QStringLiteral("New identity"), this);
    newButton->setObjectName(QStringLiteral("NewButton"));
    okButton_ = new QPushButton(QStringLiteral("Continue"), this);
    okButton_->setObjectName(QStringLiteral("OkButton"));
    okButton_->setEnabled(false);
    auto* cancelButton = new QPushButton(QStringLiteral("E&xit"), this);
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(newButton);
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    // Continue gets no modal result of its own, unlike Exit, because OkButtonClick must check the
    // password before the form may close.
    SetDefaultButton(okButton_);
    SetModalResult(cancelButton, ui::ModalResult::Cancel);
    SetCancelButton(cancelButton);

    translator_ = new FormTranslator(this);
    Loaded();

    // activated comes from the user's choice only, not from setCurrentIndex, so OnShow calls the
    // handler itself.
    connect(identities_, &QComboBox::activated, this, [this] { IdentitiesComboBoxChange(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(newButton, &QPushButton::clicked, this, [this] { NewButtonClick(); });
    // While the chooser exists, Continue follows whether there are identities at all.
    subscription_ = dm_.cdsIdentities.Subscribe(
        [this](const dataset::Change&) { okButton_->setEnabled(dm_.cdsIdentities.Count() > 0); });
}

IdentitiesForm::~IdentitiesForm()
{
    // The listener captures the form, so it must not stay in the table after the form is gone.
    dm_.cdsIdentities.Unsubscribe(subscription_);
}

// Fills the list from the table and selects the default identity. If several rows are flagged, the
// last wins: with flags on entries 0 and 2, entry 2 is selected.
void IdentitiesForm::OnShow()
{
    dataset::Table& table = dm_.cdsIdentities;
    const std::optional<dataset::RowId> remembered = table.Current();
    int selected = -1;
    {
        const QSignalBlocker quiet(identities_);
        identities_->clear();
        for (const dataset::RowId row : table.Rows()) {
            // addItem stores its second argument under Qt::UserRole, the same role as kIdRole,
            // where IdentitiesComboBoxChange reads it back.
            identities_->addItem(QString::fromStdString(table.Field(row, "username").AsText()),
                                 QVariant::fromValue(table.Field(row, "id").AsInteger()));
            if (table.Field(row, "default").AsBoolean())
                selected = identities_->count() - 1;
        }
        // Needed for -1 too: a combo box selects its first entry when it is filled, and this
        // clears that selection if no identity is the default.
        identities_->setCurrentIndex(selected);
    }
    // Restores the row that was current before the fill. It stays current if there is no default;
    // otherwise the next call moves to the default.
    if (remembered)
        table.SetCurrent(*remembered);
    IdentitiesComboBoxChange();
    wrongPasswordCount_ = 0;
}

// Moves the table to the chosen identity by id. If no row has that id any more, the current row
// stays as it was.
void IdentitiesForm::IdentitiesComboBoxChange()
{
    dataset::Table& table = dm_.cdsIdentities;
    const int index = identities_->currentIndex();
    if (index >= 0) {
        const auto id = identities_->itemData(index, kIdRole).value<std::int64_t>();
        if (const auto row = table.Find("id", dataset::Value(id)))
            table.SetCurrent(*row);
    }
    okButton_->setEnabled(index >= 0); // after the table's listener, which only knows whether rows exist
}

void IdentitiesForm::OkButtonClick()
{
    const dataset::Table& table = dm_.cdsIdentities;
    const std::optional<dataset::RowId> row = table.Current();
    // Without a current row there is nothing to check against, and the form stays open.
    if (!row)
        return;
    const std::string stored = table.Field(*row, "password").AsText();
    const std::string user = table.Field(*row, "username").AsText();
    // The user name is the key to the stored password, so both must come from the same row.
    if (ClearPassword(stored, user) == password_->text().toStdString()) {
        CloseModal(ui::ModalResult::Ok);
        return;
    }
    // Tested before counting: wrong tries one to three find 0, 1 and 2, show the message and raise
    // the count to 3; the fourth closes the form as cancelled. OnShow starts the count again.
    if (wrongPasswordCount_ == 3) {
        CloseModal(ui::ModalResult::Cancel);
        return;
    }
    ui::Messages().Show(ui::MessageKind::Error, translator_->Text("InvalidPassword", "Invalid password"),
                        translator_->Text("PleaseEnterValidPpassword", "Please enter valid identity password"), this);
    ++wrongPasswordCount_;
}

// Adds an identity and closes with Ok without asking for its password again. Cancelling the
// password dialog or a refused record leaves the chooser open.
void IdentitiesForm::NewButtonClick()
{
    // The dialog is reused, so the values of an earlier showing are cleared first.
    passwordDlg_.SetValues("", "");
    if (passwordDlg_.ShowModal() != ui::ModalResult::Ok)
        return;
    dataset::Table& table = dm_.cdsIdentities;
    dataset::Record row = table.NewRecord();
    const std::string name = passwordDlg_.Name();
    // Trim only decides whether there is a password: blanks alone leave the field unset, while "
    // ab " is stored with its spaces.
    const std::string password = passwordDlg_.Password();
    row.Set("username", name);
    // Handed in clear after code 3; the table's hook checks that the record
    // file can hold it and scrambles it with the user name as key.
    if (!text::Trim(password).empty())
        row.Set("password", kClearPasswordMark + password);
    const dataset::PostResult posted = table.Append(std::move(row));
    // Refused: the record was not added. The message is shown only if the table gave one.
    if (!posted) {
        if (!posted.message.empty())
            ui::Messages().Show(ui::MessageKind::Error, QString(), QString::fromStdString(posted.message), this);
        return;
    }
    // The record is in the table here and only saving it failed, so the error is shown and the
    // form still closes with Ok.
    if (!posted.save_error.empty())
        ui::Messages().Show(ui::MessageKind::Error, QString(), QString::fromStdString(posted.save_error), this);
    CloseModal(ui::ModalResult::Ok);
}

} // namespace ntg
