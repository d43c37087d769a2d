/*
 * Checks the life of forms by having them log their own steps and comparing the log with the
 * expected order. The test forms write into a Log that belongs to the test and must outlive them;
 * most tests clear it after construction, so only showing and closing remain. Modal cases run a
 * list of scripted steps through RunModal() and compare its result as well as the log. The main
 * form is shown without a modal loop and closed with close().
 */
#include "platform/ui/form.h"
#include "platform/ui/ownership.h"
#include "platform/ui/testing/qt_test.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Records the steps of its construction.
class Recorder : public QObject, public ui::Loadable {
public:
    Recorder(QObject* parent, Log& log) : QObject(parent), log_(log) { setObjectName("Recorder"); }
    void Loaded() override { log_.push_back("Loaded"); }

private:
    Log& log_;
};

// A dialog with OK (default) and, when asked, a Cancel button, that logs its life.
class TestForm : public ui::Form {
public:
    // The order matters: all controls and the Recorder must exist before Loaded(), which reaches
    // the components, and "Create" is logged after it.
    TestForm(Log& log, bool withCancel) : log_(log)
    {
        setObjectName("TestForm");
        auto* layout = new QVBoxLayout(this);
        auto* panel = new QWidget(this);
        auto* label = new QLabel("Text", panel);
        label->setObjectName("Label1");
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->addWidget(label);
        layout->addWidget(panel);
        ok = new QPushButton("OK", this);
        ok->setObjectName("OkButton");
        layout->addWidget(ok);
        SetModalResult(ok, ui::ModalResult::Ok);
        SetDefaultButton(ok);
        if (withCancel) {
            cancel = new QPushButton("Cancel", this);
            cancel->setObjectName("CancelButton");
            layout->addWidget(cancel);
            // Connected before the modal result is set, since Qt calls slots in the order of their
            // connection; the expected logs have "CancelClick" ahead of "OnClose".
            connect(cancel, &QPushButton::clicked, this, [this] { log_.push_back("CancelClick"); });
            SetModalResult(cancel, ui::ModalResult::Cancel);
            SetCancelButton(cancel);
        }
        new Recorder(this, log_);
        Loaded();
        log_.push_back("Create");
    }

    // How many closings OnClose() still turns down; each refusal uses one up.
    int refusals = 0;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

protected:
    void OnClose(bool& allow) override
    {
        // The visibility is logged to pin down the moment: closing is asked while the form still
        // shows, and OnHide() comes when it is already hidden.
        log_.push_back(isVisible() ? "OnClose(visible)" : "OnClose(hidden)");
        if (refusals > 0) {
            --refusals;
            allow = false;
        }
    }
    void OnShow() override { log_.push_back("OnShow"); }
    void OnHide() override { log_.push_back(isVisible() ? "OnHide(visible)" : "OnHide(hidden)"); }
    void OnFirstActivate() override { log_.push_back("OnFirstActivate"); }

private:
    Log& log_;
};

TEST(Form, LoadedRunsTheComponentsBeforeTheCreateLogicAndAdoptsNestedControls)
{
    Log log;
    TestForm form(log, true);
    EXPECT_EQ(log, (Log{"Loaded", "Create"}));
    // The label sits on an unnamed panel, yet belongs to the form.
    std::vector<QString> names;
    for (QObject* owned : ui::Ownership::Owned(&form))
        names.push_back(owned->objectName());
    // The panel itself is missing because it has no name, and its label takes its place in the
    // list.
    EXPECT_EQ(names, (std::vector<QString>{"Label1", "OkButton", "CancelButton", "Recorder"}));
    EXPECT_EQ(ui::Ownership::OwnerOf(&form), nullptr);
    EXPECT_TRUE(ui::Ownership::IsOwned(&form));
}

struct CloseCase {
    const char* name;
    bool withCancel;
    int refusals;
    std::vector<ui::ModalStep> steps;
    int result;
    Log log; // after "OnShow"
};

TEST(Form, EveryWayOfClosingTakesOneRoad)
{
    // Both helpers pack an action into a step that receives the running form later, because the
    // steps are listed before any form exists.
    const auto click = [](const char* button) { return [button](QWidget* w) { ui::Click(w, button); }; };
    const auto key = [](Qt::Key k) { return [k](QWidget* w) { ui::PressKey(w, k); }; };
    const Log closed = {"OnClose(visible)", "OnHide(hidden)"};
    // Escape without a cancel button does nothing, so that case needs a second step to end. In the
    // refusing case two refusals meet three steps: OK and Escape are turned down, and the second
    // OK closes, which gives three "OnClose" entries and one "OnHide".
    const std::vector<CloseCase> cases = {
        {"OK button", true, 0, {click("OkButton")}, ui::ModalResult::Ok, closed},
        {"Cancel button", true, 0, {click("CancelButton")}, ui::ModalResult::Cancel,
         {"CancelClick", "OnClose(visible)", "OnHide(hidden)"}},
        {"Escape with a cancel button", true, 0, {key(Qt::Key_Escape)}, ui::ModalResult::Cancel,
         {"CancelClick", "OnClose(visible)", "OnHide(hidden)"}},
        {"Escape without a cancel button", false, 0, {key(Qt::Key_Escape), click("OkButton")}, ui::ModalResult::Ok,
         closed},
        {"Enter", true, 0, {key(Qt::Key_Return)}, ui::ModalResult::Ok, closed},
        {"close button", true, 0, {[](QWidget* w) { w->close(); }}, ui::ModalResult::Cancel, closed},
        {"own result", false, 0, {[](QWidget* w) { static_cast<ui::Form*>(w)->CloseModal(4); }}, 4, closed},
        {"reject() from code", false, 0, {[](QWidget* w) { static_cast<QDialog*>(w)->reject(); }},
         ui::ModalResult::None, closed},
        {"refusing OnClose",
         true,
         2,
         {click("OkButton"), key(Qt::Key_Escape), click("OkButton")},
         ui::ModalResult::Ok,
         {"OnClose(visible)", "CancelClick", "OnClose(visible)", "OnClose(visible)", "OnHide(hidden)"}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        TestForm form(log, c.withCancel);
        form.refusals = c.refusals;
        // Drops "Loaded" and "Create", so the log starts with the showing.
        log.clear();
        EXPECT_EQ(ui::RunModal(form, c.steps), c.result);
        Log expected = {"OnShow"};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        // Activation comes from the window system; leave it out of the order.
        std::erase(log, "OnFirstActivate");
        EXPECT_EQ(log, expected);
        EXPECT_FALSE(form.isVisible());
    }
}

TEST(Form, OnShowRunsAtEveryShowingAndOnFirstActivateOnce)
{
    Log log;
    TestForm form(log, false);
    log.clear();
    for (int i = 0; i < 2; ++i) {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The form is used again after closing, and the second round must log the same steps
        // without "OnFirstActivate".
        form.CloseModal(ui::ModalResult::Ok);
    }
    EXPECT_EQ(log, (Log{"OnShow", "OnFirstActivate", "OnClose(visible)", "OnHide(hidden)", "OnShow",
                        "OnClose(visible)", "OnHide(hidden)"}));
}

class TestMainForm : public ui::MainForm {
public:
    explicit TestMainForm(Log& log) : log_(log) {}
    bool refuse = false;

protected:
    void OnClose(bool& allow) override
    {
        log_.push_back("OnClose");
        allow = !refuse;
    }
    void OnHide() override { log_.push_back(isVisible() ? "OnHide(visible)" : "OnHide(hidden)"); }

private:
    Log& log_;
};

TEST(MainForm, ClosingAsksOnCloseAndHides)
{
    Log log;
    TestMainForm main(log);
    // Constructing the form is enough for Main() to find it.
    EXPECT_EQ(ui::MainForm::Main(), &main);
    main.show();
    main.refuse = true;
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    main.refuse = false;
    EXPECT_TRUE(main.close());
    EXPECT_FALSE(main.isVisible());
    // The refused close() asks but hides nothing, so two questions stand before a single "OnHide".
    EXPECT_EQ(log, (Log{"OnClose", "OnClose", "OnHide(hidden)"}));
}

} // namespace
