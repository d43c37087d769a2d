/*
 * Checks who owns a widget as ui::Ownership records it, a relation apart from Qt's parent tree. A
 * small form with nested controls serves as the sample, and the tests compare object names and
 * dotted owner paths. They cover what a form owns, forms inside forms with a named node as owner,
 * and moving an object between owners.
 */
#include "platform/ui/form.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/ownership.h"

#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps the order Owned gives, so the comparisons below check order as well as names.
std::vector<QString> NamesOwnedBy(const QObject* owner)
{
    std::vector<QString> names;
    for (const QObject* owned : ui::Ownership::Owned(owner))
        names.push_back(owned->objectName());
    return names;
}

// Returns the widget as QWidget*, so a caller that needs the real type casts it back.
QWidget* Named(QWidget* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

class Dialog : public ui::Form {
public:
    explicit Dialog(QObject* owner = nullptr) : ui::Form(owner)
    {
        setObjectName("SettingsForm");
        auto* tabs = static_cast<QTabWidget*>(Named(new QTabWidget(this), "PageControl1"));
        // Has no parent until addTab takes it into the tab widget.
        auto* page = Named(new QWidget, "TabPOP3");
        tabs->addTab(page, "POP3");
        auto* box = Named(new QGroupBox("Server", page), "GroupBox1");
        Named(new QLabel("Host", box), "Label1");
        new QLabel("unnamed", box);
        new ui::LabeledEdit("Port", "Port:", box);
        Loaded();
    }
};

TEST(Ownership, AFormOwnsItsControlsWhateverHoldsThem)
{
    Dialog dialog;
    // Qt's own helpers ("qt_tabwidget_stackedwidget"...) and unnamed widgets are left out.
    EXPECT_EQ(NamesOwnedBy(&dialog),
              (std::vector<QString>{"PageControl1", "TabPOP3", "GroupBox1", "Label1", "Port"}));
    auto* port = dialog.findChild<ui::LabeledEdit*>("Port");
    // The edit is an owner itself: its label is listed here and not under the form.
    EXPECT_EQ(NamesOwnedBy(port), std::vector<QString>{"SubLabel"});
    EXPECT_EQ(ui::Ownership::OwnerPath(port->EditLabel()), "SettingsForm.Port");
}

TEST(Ownership, NestedFormsListTheirOwnAndNodesStandForOtherOwners)
{
    QObject* dm = ui::Ownership::Node("DM");
    EXPECT_EQ(ui::Ownership::Node("DM"), dm);
    auto outer = std::make_unique<Dialog>();
    auto* inner = new Dialog(dm);
    // The Qt parent becomes outer while the owner stays dm; Adopt on outer must not change that.
    inner->setParent(outer.get(), Qt::Dialog);
    ui::Ownership::Adopt(outer.get());
    EXPECT_EQ(ui::Ownership::OwnerOf(inner), dm);
    EXPECT_EQ(ui::Ownership::OwnerPath(inner->findChild<QLabel*>("Label1")), "DM.SettingsForm");
    // Still the five names of a single form, with nothing from inner.
    EXPECT_EQ(NamesOwnedBy(outer.get()).size(), 5u);

    // Entries go with their objects.
    const auto before = ui::Ownership::Owned(dm).size();
    // Deletes inner too, as its Qt child, so dm's list loses one entry.
    outer.reset();
    EXPECT_EQ(ui::Ownership::Owned(dm).size(), before - 1);
}

TEST(Ownership, OwnersMoveAndNeverOwnWhatOwnsThem)
{
    QObject a, b, c;
    a.setObjectName("A");
    b.setObjectName("B");
    c.setObjectName("C");
    ui::Ownership::Own(&a, &b);
    ui::Ownership::Own(&b, &c);
    ui::Ownership::Own(&c, &a); // refused: C is below A
    EXPECT_FALSE(ui::Ownership::IsOwned(&a));
    EXPECT_EQ(ui::Ownership::OwnerPath(&c), "A.B");
    // C moves from B to A, which leaves B with nothing.
    ui::Ownership::Own(&a, &c);
    EXPECT_EQ(NamesOwnedBy(&a), (std::vector<QString>{"B", "C"}));
    EXPECT_TRUE(ui::Ownership::Owned(&b).empty());
}

} // namespace
