/*
 * Presents Qt objects to the engine's Translator as a tree of components, so that its walk can
 * read and replace captions, list texts and column titles in place. ComponentOf hands out one
 * adapter per object from a process-wide table, and OwnedComponents calls it for each owned
 * object, which is how a walk descends from the application to the forms and their controls.
 * Caption and SetCaption test object types in the same order, so a text is written back where it
 * was read. FormTranslator reads the stored folders in its constructor, so SetLanguageFolders has
 * to run before a form's translator is made.
 */
#include "ntg/ui/translation.h"

#include "platform/ui/action.h"
#include "platform/ui/ownership.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <memory>
#include <unordered_map>

namespace ntg {

namespace fs = std::filesystem;

namespace {

struct Folders {
    fs::path settings = ".";
    std::vector<fs::path> languages;
};

// The function-local static is built at the first call, so the defaults exist even if a translator
// is made before SetLanguageFolders has run.
Folders& folders()
{
    static Folders instance;
    return instance;
}

// QListWidget declares no property of this name, so setProperty adds a dynamic one that lives and
// dies with the list.
const char* const kStoredColumns = "ntgStoredColumns";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The tab widget that shows `page` as one of its pages, and the page's index.
std::pair<QTabWidget*, int> TabOf(const QObject* page)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent, not its parent. Each cast yields null when the chain breaks, and then the
    // result is {nullptr, -1}.
    const auto* widget = qobject_cast<const QWidget*>(page);
    auto* stack = widget ? qobject_cast<QStackedWidget*>(widget->parentWidget()) : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    const int index = tabs ? tabs->indexOf(const_cast<QWidget*>(widget)) : -1;
    return {index >= 0 ? tabs : nullptr, index};
}

// A window, or a form placed into another window (the main window's pages).
bool IsForm(const QWidget* widget)
{
    // An embedded form has a parent and is no window to Qt; the cast to the form interface still
    // recognises it.
    return widget->isWindow() || dynamic_cast<const ui::FormEvents*>(widget);
}

} // namespace

void SetLanguageFolders(fs::path settingsFolder, std::vector<fs::path> languageFolders)
{
    // Both folders are replaced together: a call without language folders also clears a list set
    // earlier.
    folders() = {std::move(settingsFolder), std::move(languageFolders)};
}

// --- WidgetComponent --------------------------------------------------------------

WidgetComponent::WidgetComponent(QObject* object) : object_(object), application_(object == nullptr) {}

std::string WidgetComponent::Name() const
{
    if (!object_)
        return {};
    const QString name = object_->objectName();
    // Qt names some of its internal child widgets with the prefix "qt_"; they are reported as
    // unnamed.
    return name.startsWith(QLatin1String("qt_")) ? std::string() : name.toStdString();
}

std::vector<UiComponent*> WidgetComponent::OwnedComponents() const
{
    // A null object_ has two meanings: the application, or an object that has since been
    // destroyed. Only the application may go on, because a null passed to Owned asks for the top
    // of the registry.
    if (!application_ && !object_)
        return {};
    std::vector<UiComponent*> owned;
    for (QObject* object : ui::Ownership::Owned(object_))
        owned.push_back(ComponentOf(object));
    return owned;
}

UiComponent::Kind WidgetComponent::ComponentKind() const
{
    if (qobject_cast<QTreeWidget*>(object_) || qobject_cast<QListWidget*>(object_))
        return Kind::ListView;
    if (qobject_cast<QTableView*>(object_))
        return Kind::DataGrid;
    return Kind::Plain;
}

std::optional<std::string> WidgetComponent::Caption() const
{
    QObject* object = object_;
    if (!object)
        return std::nullopt;
    // ui::Action is tested before QAction so that its own Caption() is used rather than the plain
    // action text.
    if (auto* action = qobject_cast<ui::Action*>(object))
        return action->Caption().toStdString();
    if (auto* action = qobject_cast<QAction*>(object)) {
        if (action->isSeparator())
            return std::nullopt;
        return action->text().toStdString();
    }
    // This has to precede the form test: a QMenu is a popup window, so IsForm would accept it and
    // its window title would be taken.
    if (auto* menu = qobject_cast<QMenu*>(object))
        return menu->menuAction()->text().toStdString();
    // No caption is reported for a bound control, so the text is translated once, at the action.
    // The test stands before the button and label branches because those would return the copied
    // text.
    if (ui::BoundAction(object))
        return std::nullopt;
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(object))
        return label->text().toStdString();
    if (auto* box = qobject_cast<QGroupBox*>(object))
        return box->title().toStdString();
    // A page that is itself an embedded form gives its tab's text, since this test comes before
    // the form test.
    if (const auto [tabs, index] = TabOf(object); tabs)
        return tabs->tabText(index).toStdString();
    if (auto* widget = qobject_cast<QWidget*>(object); widget && IsForm(widget))
        return widget->windowTitle().toStdString();
    return std::nullopt;
}

void WidgetComponent::SetCaption(const std::string& caption)
{
    QObject* object = object_;
    if (!object)
        return;
    const QString text = Q(caption);
    // Keep this chain in the order used by Caption; a type moved in one of them alone would be
    // read from one place and written to another.
    if (auto* action = qobject_cast<ui::Action*>(object))
        action->SetCaption(text);
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setText(text);
    else if (auto* menu = qobject_cast<QMenu*>(object))
        menu->menuAction()->setText(text);
    else if (ui::BoundAction(object))
        return;
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(object))
        label->setText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(object))
        box->setTitle(text);
    else if (const auto [tabs, index] = TabOf(object); tabs)
        tabs->setTabText(index, text);
    else if (auto* widget = qobject_cast<QWidget*>(object); widget && IsForm(widget))
        widget->setWindowTitle(text);
}

// The count is the upper bound for the index given to Text and SetText, which do not check it
// themselves. A vanished object, or a table view without a model, counts 0.
int WidgetComponent::TextCount(TextList list) const
{
    QObject* object = object_;
    if (auto* tree = qobject_cast<QTreeWidget*>(object))
        return list == TextList::Columns ? tree->columnCount()
             : list == TextList::Items   ? tree->topLevelItemCount()
                                         : 0;
    if (auto* icons = qobject_cast<QListWidget*>(object))
        return list == TextList::Columns ? static_cast<int>(StoredColumns(icons).size())
             : list == TextList::Items   ? icons->count()
                                         : 0;
    if (auto* grid = qobject_cast<QTableView*>(object); grid && grid->model() && list == TextList::Columns)
        return grid->model()->columnCount();
    return 0;
}

std::string WidgetComponent::Text(TextList list, int index) const
{
    QObject* object = object_;
    if (auto* tree = qobject_cast<QTreeWidget*>(object))
        return (list == TextList::Columns ? tree->headerItem()->text(index) : tree->topLevelItem(index)->text(0))
            .toStdString();
    if (auto* icons = qobject_cast<QListWidget*>(object))
        return (list == TextList::Columns ? StoredColumns(icons).at(index) : icons->item(index)->text()).toStdString();
    if (auto* grid = qobject_cast<QTableView*>(object))
        return grid->model()->headerData(index, Qt::Horizontal).toString().toStdString();
    return {};
}

void WidgetComponent::SetText(TextList list, int index, const std::string& text)
{
    QObject* object = object_;
    if (auto* tree = qobject_cast<QTreeWidget*>(object)) {
        if (list == TextList::Columns)
            tree->headerItem()->setText(index, Q(text));
        else
            tree->topLevelItem(index)->setText(0, Q(text));
    } else if (auto* icons = qobject_cast<QListWidget*>(object)) {
        // StoredColumns returns a copy of the list, so the changed copy must be stored again or
        // the new caption would be lost.
        if (list == TextList::Columns) {
            QStringList columns = StoredColumns(icons);
            columns[index] = Q(text);
            SetStoredColumns(icons, columns);
        } else {
            icons->item(index)->setText(Q(text));
        }
    } else if (auto* grid = qobject_cast<QTableView*>(object)) {
        grid->model()->setHeaderData(index, Qt::Horizontal, Q(text));
    }
}

Translator* WidgetComponent::AsTranslator()
{
    auto* holder = qobject_cast<FormTranslator*>(object_);
    return holder ? &holder->translator() : nullptr;
}

UiComponent* ComponentOf(QObject* object)
{
    static WidgetComponent application(nullptr);
    // The map holds pointers, so a component keeps its address when the table grows, and callers
    // may keep it as long as the object lives.
    static std::unordered_map<const QObject*, std::unique_ptr<WidgetComponent>> components;
    if (!object)
        return &application;
    auto& component = components[object];
    if (!component) {
        component = std::make_unique<WidgetComponent>(object);
        // The entry goes when its object is destroyed; otherwise a new object at the same address
        // would be given the old component, whose QPointer is already null.
        QObject::connect(object, &QObject::destroyed, [](QObject* gone) { components.erase(gone); });
    }
    return component.get();
}

void SetStoredColumns(QListWidget* list, const QStringList& columns)
{
    list->setProperty(kStoredColumns, columns);
}

QStringList StoredColumns(const QListWidget* list)
{
    // A list that never had captions stored has no such property, and the result is an empty list.
    return list->property(kStoredColumns).toStringList();
}

// --- FormTranslator ---------------------------------------------------------------

FormTranslator::FormTranslator(QObject* form)
    : QObject(form), translator_({folders().settings, folders().languages, ComponentOf(nullptr)}, ComponentOf(form))
{
    setObjectName(QStringLiteral("Translator"));
}

QString FormTranslator::Text(std::string_view key, std::string_view fallback) const
{
    return Q(translator_.Translate(key, fallback));
}

std::vector<std::string> KeyInventory(const std::vector<QWidget*>& forms)
{
    std::vector<std::string> lines;
    for (QWidget* form : forms) {
        // Only direct children are searched, so the translator of a form nested inside this one is
        // not mistaken for its own.
        auto* holder = form->findChild<FormTranslator*>(QString(), Qt::FindDirectChildrenOnly);
        if (!holder)
            continue;
        Translator& translator = holder->translator();
        translator.OnLookup = [&lines](const std::string& key, const std::string& text) {
            lines.push_back(key + "=" + text);
        };
        const std::string path = ui::Ownership::OwnerPath(form).toStdString();
        translator.WalkComponents(ComponentOf(form), path);
        // A form without owners has an empty path, and a second walk would only repeat the same
        // keys. With an owner both run: "DM.IdentitiesForm.Label1.Caption" first, then
        // "IdentitiesForm.Label1.Caption".
        if (!path.empty())
            translator.WalkComponents(ComponentOf(form), "");
        // The callback refers to the local `lines`, while the translator lives on with its form,
        // so it must be removed before returning.
        translator.OnLookup = nullptr;
    }
    return lines;
}

} // namespace ntg
