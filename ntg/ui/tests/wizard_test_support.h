// The account wizard over the settings window's rig: the wizard is made (and shown, not modally) at
// first use, owned by the rig's settings window, with "providers.txt" in the rig's data folder.
#pragma once

#include "ntg/ui/account_wizard.h"
#include "ntg/ui/tests/settings_test_support.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/testing/qt_test.h"
#include "platform/ui/wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ntg::wizardtest {

class WizardRig : public settingstest::SettingsRig {
public:
    WizardRig() { LogIn(); }
    ~WizardRig() { wizard.reset(); }

    TfrmPWizard& Wizard()
    {
        if (!wizard) {
            wizard = std::make_unique<TfrmPWizard>(Form(), *actions, *dm, *passwordDlg, Folder());
            wizard->show();
            QCoreApplication::processEvents();
        }
        return *wizard;
    }
    ui::Wizard& Pages() { return *Wizard().KWizard(); }
    std::string Page() { return Pages().CurrentPage()->objectName().toStdString(); }
    template <typename T> T* Control(const char* name) { return ui::ChildAs<T>(&Wizard(), name); }
    QString TextOf(const char* labeledEdit) { return Control<ui::LabeledEdit>(labeledEdit)->Text(); }
    void Type(const char* name, const QString& text) { ui::TypeInto(&Wizard(), name, text); }
    void Click(const char* name) { ui::Click(&Wizard(), name); }
    void Press(ui::WizardButton which) { QTest::mouseClick(Pages().Button(which), Qt::LeftButton); }
    // Shows the page of that name, as if the user had gone there.
    void ShowPage(const char* name)
    {
        for (ui::WizardPage* page : Pages().Pages())
            if (page->objectName() == QLatin1String(name))
                Pages().ShowPage(page);
        QCoreApplication::processEvents();
    }
    // The user's choice of a drop-down item by its text.
    void Choose(const char* combo, const QString& item)
    {
        auto* box = Control<QComboBox>(combo);
        const int index = box->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // From the welcome page through Add to the provider page.
    void AddUpToProvider(const QString& name, const QString& email)
    {
        Press(ui::WizardButton::Next);
        Click("btnAddAccount");
        Type("leAccountName", name);
        Press(ui::WizardButton::Next);
        Type("leAccountEmail", email);
        Press(ui::WizardButton::Next);
    }

    std::unique_ptr<TfrmPWizard> wizard;
};

} // namespace ntg::wizardtest
