/*
 * Builds the about window once in the constructor and fills in text and position at every
 * ShowInfo, so the same window can be shown repeatedly. The logo and two of the buttons pass their
 * targets to the Shell, which is held by reference and must outlive the window. The remaining
 * button closes the form with the result Ok.
 */
#include "farbeacon/ui/about_window.h"

#include "farbeacon/about.h"
#include "farbeacon/util.h"
#include "farbeacon/ui/desktop.h"

#include <QDate>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace farbeacon {

InfoFormFreeware::InfoFormFreeware(Shell& shell, QWidget* parent) : ui::Form(nullptr, parent), shell_(shell)
{
    setObjectName("InfoFormFreeware");
    setWindowTitle(QString::fromStdString(AboutCaption()));
    setWindowIcon(QIcon(":/farbeacon/farbeacon.png"));

    // Only the pointer is passed, so fromUtf8 reads up to a NUL and the constant has to end with
    // one.
    auto* logo = new ClickablePicture("Image1", QIcon(":/farbeacon/farbeacon.png").pixmap(64, 64),
                                      QString::fromUtf8(kMakerBannerTip.data()), this);
    logo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    connect(logo, &ClickablePicture::Clicked, this, [this] { OpenMakerWebPage(shell_); });

    text_ = new QLabel(this);
    text_->setObjectName("Label1_0");
    QFont arial("Arial");
    // Keeps the form's own text size; a QFont made from a family name alone takes the default
    // size.
    arial.setPointSizeF(font().pointSizeF());
    text_->setFont(arial);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With a fixed width, the wrapped text alone decides how tall the window gets.
    text_->setFixedWidth(440);

    auto* line = new QFrame(this);
    line->setObjectName("Line1");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* mail = new QPushButton("&E-Mail an den Autor", this);
    mail->setObjectName("Btn_0");
    connect(mail, &QPushButton::clicked, this, [this] { shell_.ShellOpen(MakerMailAddress(), ShowMode::Normal); });
    auto* update = new QPushButton("Nach neuer &Version suchen", this);
    update->setObjectName("Btn_1");
    connect(update, &QPushButton::clicked, this, [this] { shell_.ShellOpen(UpdatePageAddress(), ShowMode::Normal); });
    auto* close = new QPushButton("&Fenster schliessen", this);
    close->setObjectName("Btn_3");
    connect(close, &QPushButton::clicked, this, [this] { CloseModal(ui::ModalResult::Ok); });
    SetDefaultButton(close);
    SetCancelButton(close);
    close->setFocus();

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addWidget(text_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mail);
    buttons->addWidget(update);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addLayout(buttons);
    // Ties the window to its size hint: the user cannot resize it, and it follows the text.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Loaded();
}

void InfoFormFreeware::ShowInfo()
{
    text_->setText(DisplayText(AboutText(QDate::currentDate().year())));
    // The new text may change the height, and the position below is computed from width() and
    // height(), so the size must be settled first.
    adjustSize();
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const ScreenPoint place = AboutWindowPosition(area.width(), area.height(), width(), height());
    // The position is relative to the screen, so the screen's origin is added: with a left edge at
    // 1920, a place of 300 becomes 2220.
    move(area.left() + place.left, area.top() + place.top);
    show();
    raise();
    activateWindow();
}

} // namespace farbeacon
