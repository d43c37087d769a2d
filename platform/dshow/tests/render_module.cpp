// A module for the graph builder's tests: the capturing renderer as a registered class for
// YUY2 video, so that Render finds it in the registry, and the graph manager itself.
#include "platform/com/module.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/setup.h"
#include "platform/dshow/testing/capture_renderer.h"

namespace {

using dshow::testing::CaptureRenderer;

const dshow::FilterSetup& RendererSetup()
{
    static const dshow::FilterSetup setup{
        "Capture Renderer",
        CaptureRenderer::ClassId(),
        dshow::MERIT_NORMAL,
        {{"Input", true, false, false, false, dshow::GUID_NULL, "", {{dshow::MEDIATYPE_Video, dshow::MEDIASUBTYPE_YUY2}}}},
    };
    return setup;
}

com::UnknownBase* CreateRenderer(com::IUnknown* outer, com::HRESULT& result)
{
    if (outer) {
        result = com::CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    return CaptureRenderer::New("Capture Renderer", CaptureRenderer::Options());
}

com::HRESULT RegisterRenderer(const com::FactoryTemplate&, bool install)
{
    return dshow::RegisterFilterSetup(RendererSetup(), install);
}

const com::FactoryTemplate kTemplates[] = {
    {"Capture Renderer", CaptureRenderer::ClassId(), CreateRenderer, RegisterRenderer},
    dshow::FilterGraphTemplate(),
};

} // namespace

std::span<const com::FactoryTemplate> com::ModuleTemplates()
{
    return kTemplates;
}
