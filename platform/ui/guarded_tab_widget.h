// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// A tab widget whose page switches the user makes can be refused, and whose
// tabs each carry a data value (an account id, say).
#pragma once

#include <QTabWidget>
#include <QVariant>

#include <functional>

namespace ui {

class GuardedTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit GuardedTabWidget(QWidget* parent = nullptr);

    int AddTab(QWidget* page, const QString& text, const QVariant& data = {});
    QVariant TabData(int index) const;
    // The first tab whose data equals `data`; -1 when none does.
    int IndexOfData(const QVariant& data) const;

    // Asked before a switch by mouse, key or wheel to the tab `index`; false
    // refuses it. Switches made by code (setCurrentIndex) are not asked.
    std::function<bool(int index)> CanChange;
    // After a switch by the user.
    std::function<void(int index)> UserChanged;
    // After every switch, by the user or by code.
    std::function<void(int index)> PageShown;

    // A user's switch to `index`: asks CanChange, then switches. True when switched.
    bool SwitchByUser(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The next enabled tab from the current one in direction `step` (+1 or -1),
    // going round past the ends; -1 when there is none.
    int NextEnabledAround(int step) const;

    bool byUser_ = false;
};

} // namespace ui
