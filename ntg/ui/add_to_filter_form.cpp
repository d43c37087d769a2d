/*
 * Fills a dialog with the filter categories and the values found in one message header, then
 * appends a rule for each value the user picked. OnShow reads headerText_, so the header must be
 * set before the form is shown. Changes in the widgets lead to FromCheckClick, which gathers their
 * state with Choice and enables the button through CanAddToFilter. The button's click builds its
 * rules from the same Choice, appends them to the rule table in filters_ and marks the engine
 * dirty before the dialog closes.
 */
#include "ntg/ui/add_to_filter_form.h"

#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/filter/filter_engine.h"
#include "ntg/ui/checked_combo_box.h"
#include "ntg/ui/translation.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace ntg {

namespace {

// The dialog's 32 x 32 picture: a funnel over a letter.
QPixmap FilterPicture()
{
    QPixmap picture(32, 32);
    // A new pixmap has undefined pixels, so it is cleared before drawing; what the shapes leave
    // uncovered stays transparent.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    painter.setBrush(Qt::white);
    // The half-pixel corners put the one-pixel pen on whole pixels, which keeps the straight edges
    // sharp under antialiasing. The letter is drawn first because the funnel has to cover part of
    // it.
    painter.drawRect(QRectF(1.5, 3.5, 22, 15));
    painter.drawPolyline(QPolygonF({{1.5, 3.5}, {12.5, 12}, {23.5, 3.5}}));
    QPainterPath funnel;
    funnel.moveTo(11, 13);
    funnel.lineTo(31, 13);
    funnel.lineTo(23, 22);
    funnel.lineTo(23, 30);
    funnel.lineTo(19, 28);
    funnel.lineTo(19, 22);
    funnel.closeSubpath();
    painter.setPen(QPen(QColor(0x20, 0x40, 0x80), 1));
    painter.setBrush(QColor(0x40, 0x80, 0xd0));
    painter.drawPath(funnel);
    return picture;
}

// Keeps the order of the list and any duplicates: with items A, B, A and the first and last
// checked, the result is A, A.
std::vector<std::string> CheckedItems(const TCheckedComboBox& combo)
{
    std::vector<std::string> checked;
    const std::vector<std::string> items = combo.Items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (combo.IsChecked(static_cast<int>(i)))
            checked.push_back(items[i]);
    return checked;
}

// Returns the object it was given, with its own type, so that a widget can be created, named and
// passed on in one expression.
template <typename T> T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

} // namespace

TAddToFilterForm::TAddToFilterForm(TFilterDM& filters, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent), filters_(filters)
{
    setObjectName(QStringLiteral("AddToFilterForm"));
    setWindowTitle(QStringLiteral("Add to filter"));
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    // The layout holds the dialog at its preferred size, so the user cannot resize it and it
    // follows its contents when their size changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* intro = new QHBoxLayout;
    auto* image = Named(new QLabel(this), "Image1");
    image->setPixmap(FilterPicture());
    intro->addWidget(image);
    intro->addSpacing(8);
    intro->addWidget(Named(new QLabel(QStringLiteral("Check fields which you want \nto add to the filter rule"), this),
                           "Label1"));
    intro->addStretch();
    layout->addLayout(intro);
    layout->addSpacing(6);

    auto* values = new QGridLayout;
    fromCheck_ = Named(new QCheckBox(QStringLiteral("From"), this), "FromCheck");
    fromValue_ = Named(new QLineEdit(this), "FromValue");
    fromValue_->setMinimumWidth(320);
    subjectCheck_ = Named(new QCheckBox(QStringLiteral("Subject"), this), "SubjectCheck");
    subjectValue_ = Named(new QLineEdit(this), "SubjectValue");
    // A QLineEdit cuts text at 32767 characters by default, and the rule would then be built from
    // the shortened subject.
    subjectValue_->setMaxLength(std::numeric_limits<int>::max()); // a folded subject may be long
    const auto addressCombo = [this](const char* name) {
        auto* combo = Named(new TCheckedComboBox(this), name);
        combo->SetEmptyValue("<none>");
        return combo;
    };
    toValue_ = addressCombo("ToValue");
    ccValue_ = addressCombo("CcValue");
    auto* toLabel = Named(new QLabel(QStringLiteral("To"), this), "Label2");
    auto* ccLabel = Named(new QLabel(QStringLiteral("Cc"), this), "Label3");
    values->addWidget(fromCheck_, 0, 0);
    values->addWidget(fromValue_, 0, 1);
    values->addWidget(subjectCheck_, 1, 0);
    values->addWidget(subjectValue_, 1, 1);
    values->addWidget(toLabel, 2, 0);
    values->addWidget(toValue_, 2, 1);
    values->addWidget(ccLabel, 3, 0);
    values->addWidget(ccValue_, 3, 1);
    auto* bevel = Named(new QFrame(this), "Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    values->addWidget(bevel, 4, 0, 1, 2);
    categoryName_ = Named(new QComboBox(this), "CategoryName");
    auto* categoryLabel = Named(new QLabel(QStringLiteral("Filter category"), this), "Label4");
    categoryLabel->setBuddy(categoryName_);
    values->addWidget(categoryLabel, 5, 0);
    values->addWidget(categoryName_, 5, 1);
    layout->addLayout(values);
    layout->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    auto* btnMore = Named(new QPushButton(QStringLiteral("More"), this), "btnMore");
    btnMore->setEnabled(false);
    btnAddToFilter_ = Named(new QPushButton(QStringLiteral("&Add to filter"), this), "btnAddToFilter");
    // Stays disabled until FromCheckClick finds a category and at least one rule to add.
    btnAddToFilter_->setEnabled(false);
    auto* btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    buttons->addWidget(btnMore);
    buttons->addStretch();
    buttons->addWidget(btnAddToFilter_);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Only Cancel closes the dialog through a modal result of its own. The add button gets none,
    // because its handler must append the rules first and then calls CloseModal itself.
    SetModalResult(btnCancel, ui::ModalResult::Cancel);
    SetCancelButton(btnCancel);

    new FormTranslator(this);
    Loaded();

    // Connected only now, when every widget exists: FromCheckClick reads all the values through
    // Choice, whichever widget changed.
    const auto check = [this] { FromCheckClick(); };
    connect(fromCheck_, &QCheckBox::toggled, this, check);
    connect(subjectCheck_, &QCheckBox::toggled, this, check);
    connect(fromValue_, &QLineEdit::textChanged, this, check);
    connect(subjectValue_, &QLineEdit::textChanged, this, check);
    for (TCheckedComboBox* combo : {toValue_, ccValue_}) {
        combo->OnClick = check;
        combo->OnEnter = check;
        combo->OnExit = check;
        combo->OnCloseUp = check;
        combo->OnChange = check;
    }
    connect(categoryName_, &QComboBox::currentIndexChanged, this, check);
    // Line edits and combo boxes have no signal for gaining or losing focus, so these three are
    // watched through eventFilter.
    for (QWidget* watched : std::initializer_list<QWidget*>{fromValue_, subjectValue_, categoryName_})
        watched->installEventFilter(this);
    connect(btnAddToFilter_, &QPushButton::clicked, this, [this] { btnAddToFilterClick(); });
}

// Only looks at the events and passes each one on to the base class, so the watched widgets still
// handle their focus changes and clicks as usual.
bool TAddToFilterForm::eventFilter(QObject* watched, QEvent* event)
{
    // Focus moves while a form is taken apart too; only a shown form checks.
    switch (isVisible() ? event->type() : QEvent::None) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::MouseButtonRelease:
        FromCheckClick();
        break;
    default:
        break;
    }
    return ui::Form::eventFilter(watched, event);
}

// Runs when the form is shown and replaces the category list and both edits. The two address lists
// are set only when the header has addresses for them.
void TAddToFilterForm::OnShow()
{
    // Every category with its id: two of them may share a name.
    const dataset::Table& categories = filters_.cdsFilterCategory;
    categoryName_->clear();
    for (const dataset::RowId row : categories.Rows())
        categoryName_->addItem(QString::fromStdString(categories.Field(row, "NameCategory").AsText()),
                               QVariant::fromValue(categories.Field(row, "id").AsInteger()));
    // Without categories the index is -1, which FromCheckClick and btnAddToFilterClick both take
    // as no category chosen.
    categoryName_->setCurrentIndex(categoryName_->count() > 0 ? 0 : -1);

    const AddToFilterValues offered = ExtractAddToFilterValues(filters_.Engine(), headerText_);
    fromValue_->setText(QString::fromStdString(offered.from));
    subjectValue_->setText(QString::fromStdString(offered.subject));
    if (!offered.to.empty())
        toValue_->SetItems(offered.to);
    if (!offered.cc.empty())
        ccValue_->SetItems(offered.cc);
    // Needed although the edits report changes themselves: setting an empty edit to an empty text
    // sends no signal, so the button's state is settled here in any case.
    FromCheckClick();
}

// Takes the edits' current text, so what the user typed over an offered value is what goes into
// the rule.
AddToFilterChoice TAddToFilterForm::Choice() const
{
    AddToFilterChoice choice;
    choice.fromChecked = fromCheck_->isChecked();
    choice.from = fromValue_->text().toStdString();
    choice.subjectChecked = subjectCheck_->isChecked();
    choice.subject = subjectValue_->text().toStdString();
    choice.checkedTo = CheckedItems(*toValue_);
    choice.checkedCc = CheckedItems(*ccValue_);
    return choice;
}

// Asks the same question the click will ask, from the same Choice, so the button is enabled just
// when RulesToAdd has something to return for a chosen category.
void TAddToFilterForm::FromCheckClick()
{
    btnAddToFilter_->setEnabled(CanAddToFilter(categoryName_->currentIndex() >= 0, Choice()));
}

// Appends one row for each rule. With From checked and filled in and two To addresses checked,
// three rows are added, with Fields "1", "2" and "2".
void TAddToFilterForm::btnAddToFilterClick()
{
    const int chosen = categoryName_->currentIndex();
    if (chosen < 0)
        return;
    // The id comes from the item's data and not from its name, because two categories may have the
    // same name.
    const dataset::Value category(categoryName_->itemData(chosen).value<std::int64_t>());
    dataset::Table& rules = filters_.cdsExpr;
    std::string problem;
    for (const AddedRule& rule : RulesToAdd(Choice())) {
        dataset::Record row = rules.NewRecord();
        row.Set("idFilter", category);
        row.Set("idRule", kContainsOperatorId);
        row.Set("CaseMatch", true);
        row.Set("Content", rule.content);
        row.Set("Fields", rule.fields);
        // A refused row ends the loop, and the rows appended before it stay in the table. A row
        // that was taken but could not be saved does not end it; the first such message is kept
        // and shown after the loop.
        const dataset::PostResult posted = rules.Append(std::move(row));
        if (!posted) {
            problem = posted.message;
            break;
        }
        if (problem.empty())
            problem = posted.save_error;
    }
    // Done even when a row was refused, since earlier rows of the same click may already be in the
    // table and the engine has to take them up.
    filters_.Engine().SetDirty();
    if (!problem.empty())
        ui::Messages().Show(ui::MessageKind::Error, QString(), QString::fromStdString(problem), this);
    CloseModal(ui::ModalResult::Ok);
}

} // namespace ntg
