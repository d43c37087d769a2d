// The module "CorvistaAudio.ax": the player's audio decoder filter as its one class.
#include "corvista/audio/audio_decoder_filter.h"

std::span<const com::FactoryTemplate> com::ModuleTemplates()
{
    static const com::FactoryTemplate templates[] = {corvista::AudioDecoderTemplate()};
    return templates;
}
