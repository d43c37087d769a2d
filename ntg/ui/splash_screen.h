// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The start-up window, also the About box (a fresh one each time): black,
// frameless, over every window, centred on the screen; the maker's logo, the
// product logo with the version, and the licence text of the language file
// ("License"). A click anywhere closes it.
#pragma once

#include "platform/ui/form.h"

class QLabel;

namespace ntg {

class FormTranslator;

class SplashScreen : public ui::Form {
    Q_OBJECT
public:
    explicit SplashScreen(QObject* owner = nullptr, QWidget* parent = nullptr);

    QString License() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void TranslatorLanguageChanged();

    FormTranslator* translator_ = nullptr;
    QLabel* license_ = nullptr;
};

} // namespace ntg
