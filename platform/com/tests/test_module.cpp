// The test module: one class that can be aggregated and one that refuses it.
#include "platform/com/module.h"
#include "platform/com/tests/test_interfaces.h"

namespace {

using namespace com_test;

class Counter final : public com::Implements<ICounter> {
public:
    explicit Counter(com::IUnknown* outer) : Implements(outer) {}

    int Increment() override { return ++value_; }
    long ModuleObjects() override { return com::ModuleObjectCount(); }

private:
    int value_ = 0;
};

com::UnknownBase* CreateAggregatable(com::IUnknown* outer, com::HRESULT&)
{
    return new Counter(outer);
}

com::UnknownBase* CreateSolo(com::IUnknown* outer, com::HRESULT& result)
{
    if (outer) {
        result = com::CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    return new Counter(nullptr);
}

const com::FactoryTemplate kTemplates[] = {
    {"Component Test Aggregatable Counter", CLSID_AggregatableCounter, CreateAggregatable},
    {"Component Test Solo Counter", CLSID_SoloCounter, CreateSolo},
};

} // namespace

std::span<const com::FactoryTemplate> com::ModuleTemplates()
{
    return kTemplates;
}
