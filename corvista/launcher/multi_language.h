// The MultiLanguage engine (class 5739735, single instance): fills every string
// of the framework's chain from section "Strings" of the language file, writes
// the missing ones back with their English text, and tells its listeners when
// the texts are applied.
#pragma once

#include "corvista/launcher/vq_abi.h"

#include <cstdint>

namespace vq {

class MultiLanguageEngine {
public:
    VQ_MultiLanguageEngine abi;
    std::uint32_t refs = 0;

    MultiLanguageEngine();
    ~MultiLanguageEngine();

    // Creates the engine's own settings store; fails without one.
    bool Init();

    static VQ_Object* Create();

    void Load(const char* path);
    void Apply();
    void AddListener(VQ_LanguageListener* listener);
    void RemoveListener(VQ_LanguageListener* listener);

private:
    VQ_SettingsStore* store_ = nullptr;
    VQ_LanguageListener* listeners_ = nullptr;
};

} // namespace vq
