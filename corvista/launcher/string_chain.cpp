#include "corvista/launcher/string_chain.h"

#include <unordered_set>

namespace vq {

bool StringChain::Add(VQ_TranslatableString* first)
{
    if (!first)
        return true;
    std::unordered_set<const VQ_TranslatableString*> linked;
    for (const VQ_TranslatableString* s = head_; s; s = s->next)
        linked.insert(s);
    std::unordered_set<const VQ_TranslatableString*> added;
    VQ_TranslatableString* last = first;
    for (VQ_TranslatableString* s = first; s; s = s->next) {
        if (linked.count(s) || !added.insert(s).second)
            return false;
        last = s;
    }
    last->next = head_;
    head_ = first;
    return true;
}

} // namespace vq
