/*
 * Connects a language file, the framework's chain of strings and a list of listeners. Load only
 * opens the file in the engine's settings store; the strings change when Apply runs. Calls from
 * outside arrive through the kOps table, whose functions pass them on to the methods.
 */
#include "corvista/launcher/multi_language.h"

#include "corvista/launcher/frame.h"
#include "corvista/launcher/vq_object.h"

namespace vq {

namespace {

using Convention = SingleInstance<MultiLanguageEngine>;

MultiLanguageEngine* From(VQ_MultiLanguageEngine* self)
{
    return Self<MultiLanguageEngine>(self);
}

void LoadOp(VQ_MultiLanguageEngine* self, const char* path)
{
    From(self)->Load(path);
}
void ApplyOp(VQ_MultiLanguageEngine* self)
{
    From(self)->Apply();
}
void AddListenerOp(VQ_MultiLanguageEngine* self, VQ_LanguageListener* listener)
{
    From(self)->AddListener(listener);
}
void RemoveListenerOp(VQ_MultiLanguageEngine* self, VQ_LanguageListener* listener)
{
    From(self)->RemoveListener(listener);
}

// Filled by position, so the functions must stand in the order of the struct's fields.
constexpr VQ_MultiLanguageEngineOps kOps = {Convention::kHead, &LoadOp, &ApplyOp, &AddListenerOp,
                                            &RemoveListenerOp};

} // namespace

MultiLanguageEngine::MultiLanguageEngine() : abi{&kOps} {}

MultiLanguageEngine::~MultiLanguageEngine()
{
    // Null when Init failed or never ran.
    if (store_)
        VQ_Release(VQ_AS_OBJECT(store_));
}

VQ_Object* MultiLanguageEngine::Create()
{
    return Convention::Create();
}

bool MultiLanguageEngine::Init()
{
    store_ = reinterpret_cast<VQ_SettingsStore*>(VQ_CreateObject(VQ_CLASS_SETTINGS_STORE));
    return store_ != nullptr;
}

void MultiLanguageEngine::Load(const char* path)
{
    // False selects the ini file rather than the registry.
    store_->ops->Open(store_, false, path);
}

void MultiLanguageEngine::Apply()
{
    // A listener may remove itself while it is told.
    for (VQ_LanguageListener* listener = listeners_; listener;) {
        // Read before Notify, because RemoveListener clears the next pointer and the walk would
        // end early.
        VQ_LanguageListener* next = listener->next;
        listener->ops->Notify(listener);
        listener = next;
    }
    // Needed on each pass: opening a store sets its section back to "Default", and listeners hold
    // the same store.
    store_->ops->SetSection(store_, "Strings");
    VQ_TranslatableString* head = nullptr;
    VQ_GetStrings(&head);
    for (VQ_TranslatableString* string = head; string; string = string->next) {
        char key[VQ_STRING_KEY_SIZE];
        string->ops->GetKey(string, key);
        char value[VQ_SETTINGS_TEXT_SIZE];
        if (store_->ops->ReadString(store_, key, value))
            string->ops->SetTranslation(string, value);
        else
            store_->ops->WriteString(store_, key, string->ops->GetText(string));
    }
}

void MultiLanguageEngine::AddListener(VQ_LanguageListener* listener)
{
    if (!listener)
        return;
    // Walks the links rather than the listeners, so that an empty list needs no case of its own
    // and new listeners go to the end.
    VQ_LanguageListener** link = &listeners_;
    for (; *link; link = &(*link)->next)
        if (*link == listener)
            return; // listed once: a second link would make the list a loop
    listener->next = nullptr;
    *link = listener;
    // Set before Notify, so that the listener can already read from the store. No reference is
    // taken for it, so the pointer is good only as long as the engine keeps the store.
    listener->store = store_;
    listener->ops->Notify(listener);
}

void MultiLanguageEngine::RemoveListener(VQ_LanguageListener* listener)
{
    for (VQ_LanguageListener** link = &listeners_; *link; link = &(*link)->next) {
        if (*link == listener) {
            *link = listener->next;
            listener->next = nullptr;
            return;
        }
    }
}

} // namespace vq
