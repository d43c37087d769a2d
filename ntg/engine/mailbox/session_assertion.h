// The error a mailbox session raises when it is asked for something its kind cannot do at all
// (the web-mail session's "LIST n" and "TOP n k"). Callers that stay within the usual order of
// operations never meet it.
//
// The web-mail library throws it into its host program, which catches it by type: so its type
// information keeps default visibility even where a library hides everything else. It has no
// out-of-line member, so each side carries its own copy and nothing but CreateQex is exported.
#pragma once

#include <stdexcept>

namespace ntg {

class __attribute__((visibility("default"))) SessionAssertion : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace ntg
