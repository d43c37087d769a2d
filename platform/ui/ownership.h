// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// The owner registry. Every window, control and action that a translation
// walk must reach is listed under its owner, in creation order: a form owns
// its controls, whatever panel, group box or tab page holds them, so key paths
// read "SettingsForm.TabPOP3.Caption" and never pass through containers. This
// is deliberately separate from Qt's parent tree, which follows layout.
//
// The registry only lists; it never deletes anything (Qt's parents do). An
// object's entry goes when the object is destroyed. Window thread only.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QWidget;

namespace ui {

class Ownership {
public:
    // Lists `owned` after what `owner` already owns; nullptr stands for the
    // application, which owns every form unless told otherwise. An object
    // owned elsewhere moves to its new owner.
    static void Own(QObject* owner, QObject* owned);
    // Whether the object is listed under some owner (the application included).
    static bool IsOwned(const QObject* object);
    // Its owner; nullptr for the application and for objects not listed.
    static QObject* OwnerOf(const QObject* object);
    // What `owner` owns (nullptr: the application), in creation order.
    static std::vector<QObject*> Owned(const QObject* owner);
    // The names of the owners above `object`, from the outermost down, joined
    // by "." ("DM" for a dialog of the engine's data module; "" for a form of
    // the application). Unnamed owners add nothing.
    static QString OwnerPath(const QObject* object);

    // Lists under `form` every named object below it in Qt's tree that is not
    // listed yet, in tree order. Left out: Qt's own parts of controls (names
    // that begin with "qt_", the buttons of tab bars) and nested forms with
    // what is on them (they list their own). Form::Loaded calls this; objects
    // created later are listed with Own().
    static void Adopt(QWidget* form);

    // A named object standing for an owner that is no window, such as the
    // engine's data module ("DM"): created at first use, owned by the
    // application, and alive until the application object ends.
    static QObject* Node(const QString& name);
};

} // namespace ui
