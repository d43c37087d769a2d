// The module "CorvistaVideo.ax": the video decoder filter as its one class.
#include "corvista/decoder/filter/video_decoder_filter.h"

std::span<const com::FactoryTemplate> com::ModuleTemplates()
{
    static const com::FactoryTemplate templates[] = {corvista::VideoDecoderTemplate()};
    return templates;
}
