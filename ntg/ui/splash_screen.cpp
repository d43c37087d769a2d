#include "ntg/ui/splash_screen.h"

#include "ntg/ui/main_pictures.h"
#include "ntg/ui/translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace ntg {

SplashScreen::SplashScreen(QObject* owner, QWidget* parent) : ui::Form(owner, parent)
{
    setObjectName(QStringLiteral("SplashScreen"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    SetPosition(ui::Position::ScreenCenter);
    setCursor(Qt::WaitCursor);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    auto* maker = new QLabel(this);
    maker->setObjectName(QStringLiteral("Image1"));
    maker->setPixmap(MakerLogo());
    maker->setAlignment(Qt::AlignTop);
    layout->addWidget(maker);

    auto* column = new QVBoxLayout;
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("Panel1"));
    centre->setAutoFillBackground(true);
    QPalette white = centre->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    centre->setPalette(white);
    auto* centreLayout = new QVBoxLayout(centre);
    auto* product = new QLabel(centre);
    product->setObjectName(QStringLiteral("Image2"));
    product->setPixmap(ProductLogo());
    product->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("Version 2.0.0.6"), centre);
    version->setObjectName(QStringLiteral("VerLbl"));
    version->setAlignment(Qt::AlignCenter);
    centreLayout->addWidget(product);
    centreLayout->addWidget(version);
    column->addWidget(centre);

    license_ = new QLabel(this);
    license_->setObjectName(QStringLiteral("license"));
    license_->setWordWrap(true);
    license_->setFixedWidth(ProductLogo().width() + 24);
    column->addWidget(license_);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setVisible(false);
    column->addWidget(ok);
    column->addStretch();
    layout->addLayout(column);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    translator_ = new FormTranslator(this);
    translator_->translator().OnLanguageChanged = [this](Language) { TranslatorLanguageChanged(); };
    Loaded();
    TranslatorLanguageChanged();
}

QString SplashScreen::License() const
{
    return license_->text();
}

void SplashScreen::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

void SplashScreen::TranslatorLanguageChanged()
{
    license_->setText(translator_->Text("License", ""));
}

} // namespace ntg
