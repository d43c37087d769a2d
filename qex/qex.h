// The Qex web-mail library: hands the anti-spam client's web-mail session to a host program.
//
// The host loads libqex.so (dlopen), looks up CreateQex and gets a session object of the
// mailbox session interface. It sets Username and Password (and Timeout if it likes), drives
// the operations (Login, Stat, List(0), Top(n, 0), Retr, Dele, Logout...), reads StatCount,
// ResultString and FullResult, and deletes the session through the interface when done.
// Host and library share one heap and one libstdc++, so the session's strings and the session
// itself may be made on one side and freed on the other.
//
// List(n) with n != 0 and Top(n, k) with k != 0 throw ntg::SessionAssertion into the host.
//
// The service's address: QEX_SERVICE_URL in the environment when CreateQex is called, else the
// address set before, else ntg::kQexDefaultServiceUrl.
//
// Sessions belong to the thread that made them; CreateQex and several sessions may run on
// several threads at once.
#pragma once

#include <string>

#include "ntg/engine/mailbox/mailbox_session.h"
#include "ntg/engine/mailbox/session_assertion.h"

extern "C" {

// The value of an attribute in an HTML tag text: the text after the first name= (exact case),
// up to the closing double quote when it starts with one, else up to the next blank, with every
// blank replaced by "+"; empty when the tag has no such attribute.
using QexAttributeValue = std::string (*)(const std::string& tag, const std::string& name);

// Makes a new web-mail session. `attributeValue` becomes the routine that every session of the
// library, the ones made before included, reads form attributes with; null: the library's own.
__attribute__((visibility("default"))) ntg::MailboxSession* CreateQex(QexAttributeValue attributeValue);

// The type to look CreateQex up as.
using CreateQexFunction = ntg::MailboxSession* (*)(QexAttributeValue attributeValue);
}
