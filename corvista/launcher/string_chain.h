// The chain of every translatable string of the launcher and its packages.
#pragma once

#include "corvista/launcher/vq_abi.h"

namespace vq {

class StringChain {
public:
    // Puts the chain that starts at `first` in front of the existing one. A chain
    // that loops on itself or shares a string with the existing chain is refused
    // (false), since linking it would make the whole chain a loop.
    bool Add(VQ_TranslatableString* first);

    VQ_TranslatableString* Head() const { return head_; }

    // Forgets the chain (its strings belong to modules being unloaded).
    void Clear() { head_ = nullptr; }

private:
    VQ_TranslatableString* head_ = nullptr;
};

} // namespace vq
