// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// TCheckedComboBox: a drop-down whose list has a check box per item. The
// closed control shows the checked items as one comma-separated text (see
// CheckedSelection for the rules of that text); the open list lets the user
// tick items, or all or none through its context menu ("&Select All",
// "&DeSelect All"). The rule dialog uses it for a rule's header fields and
// the add-to-filter dialog for the To and Cc addresses; the filter data
// module fills and reads it through ntg::CheckedComboBox.
//
// Parts: a read-only edit showing the selection (white while it has the
// focus, NotFocusColor otherwise), a 16-pixel button with a down-triangle
// glyph, and the drop-down: a popup frame holding a checkable list with the
// control's column count, made once and only shown and hidden.
//
// Opening (the button's click): OnClick first; then the list opens at the
// control's lower left corner with the control's width and font, item height
// x lines + 4 pixels high, above the control instead when its bottom would
// come within 20 pixels of the screen's available bottom. It closes on a
// click outside it, on Escape, and before a refusal box; OnCloseUp follows.
// A press on the button that closes the list does not open it again (the
// button is marked when the closing press was on it; the press handed on to
// it, known by its time, is then swallowed, and any later press opens).
//
// OnChange follows every change of the selection. A check without room for
// the item shows "There is no room for Selected" through ui::Messages() and
// leaves the item unchecked, in the list too.
#pragma once

#ifndef Q_MOC_RUN // moc cannot read the standard library's concepts
#include "ntg/engine/filter/filter_data.h"
#endif
#include "ntg/ui/checked_selection.h"

#include <QColor>
#include <QFrame>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolButton;

namespace ntg {

class CheckListDropDown;

// Stored only; the display never quotes.
enum class TCHBQuoteStyle { qsNone, qsSingle, qsDouble };

class TCheckedComboBox : public QFrame, public CheckedComboBox {
    Q_OBJECT
public:
    explicit TCheckedComboBox(QWidget* parent = nullptr);
    ~TCheckedComboBox() override;

    // --- CheckedComboBox --------------------------------------------------------
    // Every change of the items rebuilds the list, all unchecked.
    void SetItems(const std::vector<std::string>& items) override;
    std::vector<std::string> Items() const override;
    void SetSorted(bool sorted) override;
    // False beyond the list.
    bool IsChecked(int index) const override;
    // Does nothing beyond the list; the item's box changes only when the
    // selection did, then OnChange.
    void SetChecked(int index, bool checked) override;
    int CheckedCount() const override;

    // --- Properties ------------------------------------------------------------
    bool Sorted() const { return selection_.Sorted(); }
    std::string SelectedText() const { return selection_.SelectedText(); }
    QString CapSelectAll() const { return capSelectAll_; }
    void SetCapSelectAll(const QString& caption) { capSelectAll_ = caption; }
    QString CapDeSelectAll() const { return capDeSelectAll_; }
    void SetCapDeSelectAll(const QString& caption) { capDeSelectAll_ = caption; }
    QColor NotFocusColor() const { return notFocusColor_; }
    // Recolours the edit at once while it does not have the focus.
    void SetNotFocusColor(const QColor& color);
    TCHBQuoteStyle QuoteStyle() const { return quoteStyle_; }
    void SetQuoteStyle(TCHBQuoteStyle style) { quoteStyle_ = style; }
    int Columns() const { return selection_.Columns(); }
    void SetColumns(int columns);
    // Takes only 4..10.
    int DropDownLines() const { return selection_.DropDownLines(); }
    void SetDropDownLines(int lines) { selection_.SetDropDownLines(lines); }
    std::string EmptyValue() const { return selection_.EmptyValue(); }
    void SetEmptyValue(const std::string& value);
    bool SortDisplay() const { return selection_.SortDisplay(); }
    void SetSortDisplay(bool sortDisplay);
    static QString Version() { return QStringLiteral("1.7"); }

    // --- Commands --------------------------------------------------------------
    void SelectAll();
    void DeselectAll();
    // The button's click: opens the list (see above).
    void DropDown();
    void CloseUp();
    bool DroppedDown() const;

    std::function<void()> OnChange;
    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    std::function<void()> OnCloseUp;
    std::function<void()> OnClick;

    // The parts, for the dialogs' layout and for tests.
    QLineEdit* Edit() const { return edit_; }
    QToolButton* Button() const { return button_; }
    QFrame* DropDownWindow() const;
    QListWidget* List() const { return list_; }
    QMenu* PopupMenu() const { return menu_; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CheckListDropDown;

    // A mouse press the drop-down saw: where (global) and when.
    struct Press {
        QPoint at;
        quint64 time = 0;
    };
    // The drop-down closed; `press` is the last mouse press it saw.
    void ClosedUp(std::optional<Press> press);
    void ItemClicked(QListWidgetItem* item);
    // The edit and the button side by side, the button 16 pixels wide.
    void LayOut();
    void RebuildList();
    // Shows what the selection holds: the boxes and the text.
    void ShowSelection();
    void RefuseForRoom();
    void Recolour(bool focused);

    CheckedSelection selection_;
    QLineEdit* edit_;
    QToolButton* button_;
    CheckListDropDown* dropDown_;
    QListWidget* list_;
    QMenu* menu_;
    QString capSelectAll_ = QStringLiteral("&Select All");
    QString capDeSelectAll_ = QStringLiteral("&DeSelect All");
    QColor notFocusColor_ = Qt::white;
    TCHBQuoteStyle quoteStyle_ = TCHBQuoteStyle::qsNone;
    // The press that closed the list was on the button: the click it makes
    // there, when the platform hands the press on, does not reopen the list.
    bool buttonMarked_ = false;
    quint64 markedPressTime_ = 0;
    bool showing_ = false;      // the list's boxes are being set from the selection
    bool entered_ = false;      // the edit has the focus within its form
};

} // namespace ntg
