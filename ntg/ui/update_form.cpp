/*
 * Builds the update window and lends its controls to UpdateCheck, which decides what they show.
 * The button and the timer call into the check, and the check answers through the UpdateView
 * overrides at the end. The constructor's order matters: first the controls, then the translator,
 * then the check, and last the handlers that use it. Closing and destroying the window both close
 * the check, while the controls it drives still exist.
 */
#include "ntg/ui/update_form.h"

#include "ntg/ui/translation.h"
#include "platform/ui/busy_cursor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace ntg {

namespace {

// Hands back the same pointer with its own type, so a control is created, named and stored in one
// expression.
template <typename T> T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The fixed text of the window, as the program has always shown it.
constexpr const char* kInfo = "\xC3\x9C" "ber den Update-Check k\xC3\xB6nnen Sie pr\xC3\xBC" "fen, ob auf\n"
                              "unserem Server eine aktuelle Version der Software \n"
                              "zur Verf\xC3\xBCgung steht und diese herunterladen.\n"
                              "\n"
                              "Hierf\xC3\xBCr ist eine Verbindung mit dem Internet erforderlich.";

} // namespace

TUpdFrm::TUpdFrm(UpdateSettings settings, QObject* owner, QWidget* parent, int countdownSeconds)
    : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("UpdFrm"));
    setWindowTitle(QString::fromUtf8("Nettlegard\xC2\xAE - UpdateCenter"));
    // With CustomizeWindowHint the title bar gets just what is listed here: a title and a close
    // button, no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);
    SetPosition(ui::Position::MainFormCenter);

    auto* layout = new QVBoxLayout(this);
    // The window follows the layout's size hint, so longer texts widen it and the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* groups = new QHBoxLayout;

    auto* main = Named(new QGroupBox(this), "GroupBox1");
    auto* mainLayout = new QVBoxLayout(main);
    auto* info = Named(new QPlainTextEdit(QString::fromUtf8(kInfo), main), "InfoMem");
    info->setReadOnly(true);
    info->setFrameShape(QFrame::NoFrame);
    info->setLineWrapMode(QPlainTextEdit::NoWrap);
    info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    info->setFocusPolicy(Qt::NoFocus);
    info->viewport()->setAutoFillBackground(false);
    const QFontMetrics metrics(info->font());
    // Without wrapping and scroll bars, text beyond the box would be cut off, so the width comes
    // from the longest line. A widest line of 300 pixels and a line spacing of 16 give 324 by 104;
    // the text has five lines, the height allows for six.
    int widest = 0;
    for (const QString& line : info->toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    info->setFixedSize(widest + 24, 6 * metrics.lineSpacing() + 8);
    mainLayout->addWidget(info);
    auto* row = new QHBoxLayout;
    updBtn_ = Named(new QPushButton(QStringLiteral("UpdateCheck"), main), "UpdBtn");
    updBtn_->setMinimumWidth(170);
    lblStatus_ = Named(new QLabel(main), "lblStatus");
    row->addWidget(updBtn_);
    row->addWidget(lblStatus_, 1);
    mainLayout->addLayout(row);
    groups->addWidget(main);

    auto* side = Named(new QGroupBox(this), "GroupBox2");
    auto* sideLayout = new QVBoxLayout(side);
    auto* canBtn = Named(new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Close"), side),
                         "CanBtn");
    // Shown by no version of the program; kept for the translations that name them.
    auto* compareBtn = Named(new QPushButton(QStringLiteral("&Update starten..."), side), "CompareBtn");
    auto* bitBtn1 = Named(new QPushButton(QStringLiteral("&Help"), side), "BitBtn1");
    // Hidden widgets take no room in the layout, so the Close button stands alone above the
    // stretch.
    compareBtn->hide();
    bitBtn1->hide();
    sideLayout->addWidget(canBtn);
    sideLayout->addWidget(compareBtn);
    sideLayout->addWidget(bitBtn1);
    sideLayout->addStretch();
    groups->addWidget(side);
    layout->addLayout(groups);

    progressBar_ = Named(new QProgressBar(this), "ProgressBar");
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    layout->addWidget(progressBar_);

    tim_ = Named(new ui::Timer(this), "Tim");
    // Tick takes off one second for each firing, so this interval is what makes the countdown run
    // in seconds.
    tim_->SetInterval(1000);

    SetModalResult(canBtn, ui::ModalResult::Cancel);
    SetCancelButton(canBtn);

    // Placed after the controls are named and before the caption is read below; otherwise the
    // check would remember the untranslated caption and put it back after each run.
    translator_ = new FormTranslator(this);
    Loaded();

    const auto text = [this](std::string_view key, std::string_view fallback) {
        return translator_->Text(key, fallback).toStdString();
    };
    // The cast must stand here: UpdateView is a private base, so make_unique, being outside the
    // class, could not convert the window itself.
    check_ = std::make_unique<UpdateCheck>(static_cast<UpdateView&>(*this), prompter_, dispatcher_,
                                           std::move(settings), text, countdownSeconds);
    // FormCreate: the caption as translated.
    check_->Created(updBtn_->text().toStdString());
    // Connected once `check_` exists, because the handlers use it without testing for null.
    tim_->OnTimer = [this] { check_->Tick(); };
    connect(updBtn_, &QPushButton::clicked, this, [this] { UpdBtnClick(); });
}

TUpdFrm::~TUpdFrm()
{
    // Covers a window destroyed without being closed first. The check calls back into
    // SetTimerActive and SetBusy, which still reach this class while its destructor's body runs.
    check_->Close();
}

void TUpdFrm::OnClose(bool& allow)
{
    (void)allow;
    // `allow` stays as it came, so a running check does not hold the window open.
    check_->Close();
}

void TUpdFrm::SetStatus(const std::string& text)
{
    lblStatus_->setText(QString::fromStdString(text));
}

void TUpdFrm::SetProgress(int position)
{
    progressBar_->setValue(position);
}

void TUpdFrm::SetButtonCaption(const std::string& text)
{
    updBtn_->setText(QString::fromStdString(text));
}

void TUpdFrm::SetButtonEnabled(bool enabled)
{
    updBtn_->setEnabled(enabled);
}

void TUpdFrm::SetBusy(bool busy)
{
    ui::BusyCursor::Set(busy);
}

void TUpdFrm::SetTimerActive(bool active)
{
    tim_->SetEnabled(active);
}

void TUpdFrm::Close()
{
    // Called by the check after a yes; it ends the modal run with Ok, where the Close button gives
    // Cancel.
    CloseModal(ui::ModalResult::Ok);
}

} // namespace ntg
