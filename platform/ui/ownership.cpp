/*
 * Keeps one process-wide list of who owns which object, apart from Qt's parent tree. The two maps
 * mirror each other: an object listed under an owner in one stands in that owner's list in the
 * other, so changes go through Own, Unlist and Forget, which update both. Own also watches both
 * objects, and their destruction leads to Forget. The maps have no lock.
 */
#include "platform/ui/ownership.h"

#include "platform/ui/form.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ui {

namespace {

struct Registry {
    std::unordered_map<const QObject*, QObject*> ownerOf;           // listed objects -> owner (nullptr: application)
    std::unordered_map<const QObject*, std::vector<QObject*>> owns; // owner -> owned, in order
    std::unordered_set<const QObject*> watched;                     // their destruction is watched
    QHash<QString, QPointer<QObject>> nodes;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Takes the object out of both maps but leaves its watch in place, since Own calls this to move an
// object that lives on.
void Unlist(const QObject* object)
{
    Registry& r = registry();
    const auto it = r.ownerOf.find(object);
    if (it == r.ownerOf.end())
        return;
    auto& siblings = r.owns[it->second];
    siblings.erase(std::remove(siblings.begin(), siblings.end(), object), siblings.end());
    r.ownerOf.erase(it);
}

void Forget(QObject* object)
{
    Registry& r = registry();
    // This runs from QObject::destroyed, when the derived parts of the object are already gone, so
    // the pointer serves only as a key and is never followed.
    r.watched.erase(object);
    Unlist(object);
    // What it owned stays alive (Qt decides that) but no longer has an owner.
    if (const auto it = r.owns.find(object); it != r.owns.end()) {
        for (QObject* owned : it->second)
            r.ownerOf.erase(owned);
        r.owns.erase(it);
    }
}

bool IsForm(const QObject* object)
{
    return dynamic_cast<const FormEvents*>(object) != nullptr;
}

// Recursion changes the parent but keeps the form, so a named edit inside a named panel is listed
// beside the panel, not under it.
void AdoptBelow(QWidget* form, QObject* parent)
{
    for (QObject* child : parent->children()) {
        // Nested forms list their own; a tab bar holds only Qt's scroll buttons.
        if (IsForm(child) || qobject_cast<QTabBar*>(child))
            continue;
        const QString name = child->objectName();
        // An object that already has an owner keeps it: the label of a LabeledEdit stays under its
        // edit. The walk still goes on below skipped names, since named controls may sit deeper.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !Ownership::IsOwned(child))
            Ownership::Own(form, child);
        AdoptBelow(form, child);
    }
}

// Entries must go with their objects, or a new object at the same address would inherit them.
void Watch(QObject* object)
{
    // The set keeps a second Own of the same object from connecting twice. A null owner, the
    // application, needs no watch.
    if (object && registry().watched.insert(object).second)
        QObject::connect(object, &QObject::destroyed, [](QObject* gone) { Forget(gone); });
}

} // namespace

void Ownership::Own(QObject* owner, QObject* owned)
{
    if (!owned)
        return;
    // The walk starts at the owner itself, so owning oneself is refused too. A loop here would
    // keep OwnerPath from ending.
    for (const QObject* above = owner; above; above = OwnerOf(above))
        if (above == owned)
            return; // an object cannot own what owns it
    Watch(owner);
    Watch(owned);
    // Without this a moved object would stay in its old owner's list. Owning again under the same
    // owner moves it to the end: A, B, C becomes B, C, A after Own for A.
    Unlist(owned);
    Registry& r = registry();
    r.ownerOf[owned] = owner;
    r.owns[owner].push_back(owned);
}

bool Ownership::IsOwned(const QObject* object)
{
    return registry().ownerOf.count(object) != 0;
}

QObject* Ownership::OwnerOf(const QObject* object)
{
    const auto& ownerOf = registry().ownerOf;
    const auto it = ownerOf.find(object);
    return it == ownerOf.end() ? nullptr : it->second;
}

std::vector<QObject*> Ownership::Owned(const QObject* owner)
{
    const auto& owns = registry().owns;
    const auto it = owns.find(owner);
    return it == owns.end() ? std::vector<QObject*>{} : it->second;
}

QString Ownership::OwnerPath(const QObject* object)
{
    QString path;
    for (const QObject* owner = OwnerOf(object); owner; owner = OwnerOf(owner)) {
        const QString name = owner->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        // The walk goes from the inside out, so each name is put in front. For the label of
        // "ServerEdit" on "SettingsForm" the path is first "ServerEdit", then
        // "SettingsForm.ServerEdit".
        path = path.isEmpty() ? name : name + QLatin1Char('.') + path;
    }
    return path;
}

void Ownership::Adopt(QWidget* form)
{
    AdoptBelow(form, form);
}

QObject* Ownership::Node(const QString& name)
{
    // The QPointer turns null when its object is destroyed, so a later call under that name
    // creates a new node instead of returning a dangling one.
    QPointer<QObject>& node = registry().nodes[name];
    if (!node) {
        node = new QObject(QCoreApplication::instance());
        node->setObjectName(name);
        Own(nullptr, node);
    }
    return node;
}

} // namespace ui
