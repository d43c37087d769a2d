// The classes and interface of the test module, shared by the module and the tests.
#pragma once

#include "platform/com/unknown.h"

namespace com_test {

inline constexpr com::Guid CLSID_AggregatableCounter = com::GuidFromText("{3FFEEA15-6998-4209-94AC-E298097FDAAC}");
inline constexpr com::Guid CLSID_SoloCounter = com::GuidFromText("{142CE6F4-3DA4-4334-BD50-246A54ECEF38}");
inline constexpr com::Guid IID_ICounter = com::GuidFromText("{400A844C-B5B6-4407-AE78-0F77463B69FA}");

class ICounter : public com::IUnknown {
public:
    static constexpr const com::Guid& kIid = IID_ICounter;

    virtual int Increment() = 0;
    // The live objects that the module that made this object counts.
    virtual long ModuleObjects() = 0;

protected:
    ~ICounter() = default;
};

} // namespace com_test
