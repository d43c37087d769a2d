#include "postkeep/ui/options_form.h"

#include "ntg/ui/translation.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace postkeep {

TfrmOptions::TfrmOptions(const AppSettings& initial, QObject* owner, QWidget* parent)
    : ui::Form(owner, parent), runAtStartup_(initial.RunAtStartup), result_(initial)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options setup"));
    SetPosition(ui::Position::ScreenCenter);
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);

    auto* bindings = new QGroupBox(QStringLiteral("Bindings"), this);
    bindings->setObjectName(QStringLiteral("Bindings"));
    auto* bindingsLayout = new QFormLayout(bindings);
    interface_ = new QLineEdit(bindings);
    interface_->setObjectName(QStringLiteral("Interface"));
    port_ = new QLineEdit(bindings);
    port_->setObjectName(QStringLiteral("Port"));
    port_->setMaximumWidth(80);
    auto* interfaceLabel = new QLabel(QStringLiteral("Interface"), bindings);
    interfaceLabel->setObjectName(QStringLiteral("InterfaceLabel"));
    auto* portLabel = new QLabel(QStringLiteral("Port"), bindings);
    portLabel->setObjectName(QStringLiteral("PortLabel"));
    bindingsLayout->addRow(interfaceLabel, interface_);
    bindingsLayout->addRow(portLabel, port_);
    left->addWidget(bindings);

    auto* timers = new QGroupBox(QStringLiteral("Timers"), this);
    timers->setObjectName(QStringLiteral("Timers"));
    auto* timersLayout = new QHBoxLayout(timers);
    auto* every = new QLabel(QStringLiteral("Fetch Mail Every:"), timers);
    every->setObjectName(QStringLiteral("FetchMailEvery"));
    interval_ = new QLineEdit(timers);
    interval_->setObjectName(QStringLiteral("Interval"));
    interval_->setMaximumWidth(60);
    auto* minutes = new QLabel(QStringLiteral("minute(s)"), timers);
    minutes->setObjectName(QStringLiteral("Minutes"));
    timersLayout->addWidget(every);
    timersLayout->addWidget(interval_);
    timersLayout->addWidget(minutes);
    timersLayout->addStretch();
    left->addWidget(timers);

    auto* dialup = new QGroupBox(QStringLiteral("Dialup"), this);
    dialup->setObjectName(QStringLiteral("Dialup"));
    auto* dialupLayout = new QVBoxLayout(dialup);
    hangup_ = new QCheckBox(QStringLiteral("Hangup immediately"), dialup);
    hangup_->setObjectName(QStringLiteral("HangupImmediately"));
    hangup_->setChecked(initial.Hangup);
    dialupLayout->addWidget(hangup_);
    left->addWidget(dialup);

    auto* language = new QGroupBox(QStringLiteral("Select language"), this);
    language->setObjectName(QStringLiteral("SelectLanguage"));
    auto* languageLayout = new QVBoxLayout(language);
    languages_ = new QListWidget(language);
    languages_->setObjectName(QStringLiteral("Languages"));
    languages_->setMinimumHeight(120);
    languageLayout->addWidget(languages_);
    right->addWidget(language);

    startup_ = new QPushButton(this);
    startup_->setObjectName(QStringLiteral("TimersStartup"));
    layout->addWidget(startup_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    SetDefaultButton(ok);
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    SetModalResult(cancel, ui::ModalResult::Cancel);
    SetCancelButton(cancel);

    translator_ = new ntg::FormTranslator(this);
    Loaded();

    connect(startup_, &QPushButton::clicked, this, [this] {
        runAtStartup_ = !runAtStartup_;
        ShowStartupCaption();
    });
    connect(languages_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const ntg::Language language = ntg::LanguageByName(item->text().toStdString());
        if (language != translator_->translator().CurrentLanguage())
            translator_->translator().ChangeLanguage(language);
        ShowStartupCaption();
    });
    translator_->translator().OnLanguageChanged = [this](ntg::Language) { ShowStartupCaption(); };
    ShowStartupCaption();
    SetBindingFields(initial);
}

void TfrmOptions::SetBindingFields(const AppSettings& settings)
{
    interface_->setText(QString::fromStdString(settings.Interface));
    port_->setText(QString::number(settings.Port));
    interval_->setText(QString::number(settings.Interval));
}

void TfrmOptions::OnShow()
{
    std::vector<std::string> names = translator_->translator().ListLanguages();
    std::sort(names.begin(), names.end());
    const std::string current(ntg::LanguageName(translator_->translator().CurrentLanguage()));
    languages_->clear();
    for (const std::string& name : names) {
        languages_->addItem(QString::fromStdString(name));
        if (name == current)
            languages_->setCurrentRow(languages_->count() - 1);
    }
}

void TfrmOptions::ShowStartupCaption()
{
    startup_->setText(runAtStartup_
                          ? translator_->Text("frmOptions.TimersStartupNo", "Do not Load Postkeep at Windows Startup")
                          : translator_->Text("frmOptions.TimersStartupYes", "Load Postkeep at Windows Startup"));
}

void TfrmOptions::OkClick()
{
    const auto port = ParsePortText(port_->text().toStdString());
    const auto interval = ParseIntervalText(interval_->text().toStdString());
    const std::string interfaceText = interface_->text().trimmed().toStdString();
    QString problem;
    QWidget* field = nullptr;
    if (interfaceText.empty()) {
        problem = translator_->Text("frmOptions.InterfaceMissing", "Please type in the interface to listen on.");
        field = interface_;
    } else if (!port) {
        problem = translator_->Text("frmOptions.PortInvalid", "The port must be a number from 1 to 65535.");
        field = port_;
    } else if (!interval) {
        problem = translator_->Text("frmOptions.IntervalInvalid", "The interval must be a number of minutes from 0.");
        field = interval_;
    }
    if (field) {
        ui::Messages().Show(ui::MessageKind::Error, windowTitle(), problem, this);
        field->setFocus();
        return;
    }
    result_.Interface = interfaceText;
    result_.Port = *port;
    result_.Interval = *interval;
    result_.Hangup = hangup_->isChecked();
    result_.RunAtStartup = runAtStartup_;
    CloseModal(ui::ModalResult::Ok);
}

} // namespace postkeep
