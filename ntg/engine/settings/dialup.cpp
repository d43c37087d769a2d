#include "ntg/engine/settings/dialup.h"

#include "ntg/engine/records/connection_list.h"
#include "ntg/engine/settings/engine_settings.h"
#include "platform/sys/phonebook.h"

namespace ntg {

Dialer::Dialer(const EngineSettings& settings, const ConnectionList& connections, sys::Phonebook* phonebook)
    : settings_(settings), connections_(connections), phonebook_(phonebook)
{
}

Dialer::~Dialer() = default;

bool Dialer::DialUp()
{
    if (depth_++ > 0)
        return outerResult_;
    lastError_.clear();
    outerResult_ = true;
    if (!settings_.DialUpEnabled)
        return outerResult_;
    const Connection* entry = connections_.FindByName(settings_.DialUpConnection);
    if (!entry) {
        lastError_ = "the connection list has no entry \"" + settings_.DialUpConnection + "\"";
        return outerResult_ = false;
    }
    if (!phonebook_) {
        lastError_ = "this system has no phonebook to dial \"" + entry->Name + "\"";
        return outerResult_ = false;
    }
    switch (phonebook_->Dial(entry->Name, &lastError_)) {
    case sys::Phonebook::DialResult::BroughtUp:
        dialConnection_ = entry->Name;
        return outerResult_ = true;
    case sys::Phonebook::DialResult::AlreadyUp:
        return outerResult_ = true;
    case sys::Phonebook::DialResult::Failed:
        break;
    }
    return outerResult_ = false;
}

void Dialer::HangUp()
{
    // An unpaired call ends "the outermost job" too.
    if (depth_ > 0 && --depth_ > 0)
        return;
    if (!settings_.HangUpAfterJob || dialConnection_.empty() || !phonebook_)
        return;
    if (phonebook_->HangUp(dialConnection_, &lastError_))
        dialConnection_.clear();
}

} // namespace ntg
