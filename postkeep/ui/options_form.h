// The options window `frmOptions` ("Options setup"): the server's binding,
// the collection interval, the language, the hang-up after dialling and the
// start with the desktop session. Made once at start and reused, so its
// start-up flag and hang-up box keep their state between showings.
#pragma once

#include "platform/ui/form.h"
#include "postkeep/app.h"

#include <optional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ntg {
class FormTranslator;
}

namespace postkeep {

class TfrmOptions : public ui::Form {
    Q_OBJECT
public:
    // `initial`: the settings file as it is at start (the start-up flag and
    // the hang-up box are taken from it now, once).
    explicit TfrmOptions(const AppSettings& initial, QObject* owner = nullptr, QWidget* parent = nullptr);

    // Puts the interface, port and interval into their fields.
    void SetBindingFields(const AppSettings& settings);
    // The settings the window holds; valid after "&Ok" closed it.
    AppSettings Result() const { return result_; }

    bool RunAtStartup() const { return runAtStartup_; }

    ntg::FormTranslator& Translator() { return *translator_; }

protected:
    void OnShow() override;

private:
    void OkClick();
    void ShowStartupCaption();

    QLineEdit* interface_;
    QLineEdit* port_;
    QLineEdit* interval_;
    QListWidget* languages_;
    QCheckBox* hangup_;
    QPushButton* startup_;
    bool runAtStartup_;
    AppSettings result_;
    ntg::FormTranslator* translator_;
};

} // namespace postkeep
