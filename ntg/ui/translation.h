// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The translator's walk over the windows. The engine's Translator walks
// UiComponents; here every object of the owner registry (ui::Ownership) is
// one, so key paths follow ownership: "GorselWindow.ToolButton1.Caption",
// "DM.IdentitiesForm.Label1.Caption".
//
// What a component's caption is:
// - a form: its window title; a tab page: its tab's text;
// - buttons, check boxes, radio buttons, tool buttons, labels: their text,
//   unless bound to an action (the action carries the text, the binding copies it);
// - ui::Action and QAction: their text (menu separators have none);
// - a sub-menu: the text of its menu action; a group box: its title.
// Lists: a tree or list widget is a ListView (header texts, or for an icon
// list the stored captions of SetStoredColumns, as columns; the first text of
// each top-level item as items); a table view is a DataGrid (its model's
// horizontal header texts as column titles; the model must take setHeaderData).
#pragma once

#include "ntg/engine/settings/translator.h"
#include "platform/ui/form.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class QListWidget;
class QWidget;

namespace ntg {

// Where the windows' translators find "language.ini" (the data folder) and
// the language files (searched in order; empty: the data folder). The
// program sets this once at start, before it creates a window; until then
// both are the current directory.
void SetLanguageFolders(std::filesystem::path settingsFolder,
                        std::vector<std::filesystem::path> languageFolders = {});

// One object of the owner registry as the translator sees it.
class WidgetComponent final : public UiComponent {
public:
    // nullptr stands for the application, which owns every form.
    explicit WidgetComponent(QObject* object);

    std::string Name() const override;
    std::vector<UiComponent*> OwnedComponents() const override;
    Kind ComponentKind() const override;
    std::optional<std::string> Caption() const override;
    void SetCaption(const std::string& caption) override;
    int TextCount(TextList list) const override;
    std::string Text(TextList list, int index) const override;
    void SetText(TextList list, int index, const std::string& text) override;
    Translator* AsTranslator() override;

private:
    QPointer<QObject> object_;
    bool application_;
};

// The component of an object: made at first use, gone with the object.
// nullptr gives the application.
UiComponent* ComponentOf(QObject* object);

// The captions an icon-mode list keeps for its (unshown) columns.
void SetStoredColumns(QListWidget* list, const QStringList& columns);
QStringList StoredColumns(const QListWidget* list);

// A form's translator: a component named "Translator" that the form's
// ui::Form::Loaded switches the whole application to the stored language.
// A data module without a window (an ownership node) may carry one too.
class FormTranslator : public QObject, public ui::Loadable {
    Q_OBJECT
public:
    explicit FormTranslator(QObject* form);

    Translator& translator() { return translator_; }
    // The key's text in the current language, `fallback` when it has none.
    QString Text(std::string_view key, std::string_view fallback) const;

    void Loaded() override { translator_.Loaded(); }

private:
    Translator translator_;
};

// For each form, in order, the "key=text" lines of every key the language
// change looks up for it, in walk order: under its owners' path (walk 1) and,
// when it has owners, under its own name (walk 2). Each form needs its
// FormTranslator. The texts are those the walk leaves, so without a language
// file they are the current captions.
std::vector<std::string> KeyInventory(const std::vector<QWidget*>& forms);

} // namespace ntg
