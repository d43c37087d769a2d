// A filter module for the tests: the pass-through transform as a component class that
// registers its filter data, so that the tests use it only through its module.
#include "pass_through.h"

#include "platform/com/module.h"

namespace {

com::UnknownBase* CreatePassThrough(com::IUnknown* outer, com::HRESULT& result)
{
    if (outer) {
        result = com::CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    return new dshow_test::PassThrough();
}

com::HRESULT RegisterPassThrough(const com::FactoryTemplate&, bool install)
{
    return dshow::RegisterFilterSetup(dshow_test::PassThroughSetup(), install);
}

const com::FactoryTemplate kTemplates[] = {
    {"Pass Through", dshow_test::CLSID_PassThrough, CreatePassThrough, RegisterPassThrough},
};

} // namespace

std::span<const com::FactoryTemplate> com::ModuleTemplates()
{
    return kTemplates;
}
