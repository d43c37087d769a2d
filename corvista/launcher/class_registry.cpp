/*
 * Keeps each class record in two orders at once: a linked chain by priority, for walks over all
 * classes, and an array by class id, for lookup. Register puts a record into both, and Shutdown
 * empties both. The chain runs through the records' own next fields, so a record must outlive its
 * registration.
 */
#include "corvista/launcher/class_registry.h"

#include <algorithm>

namespace vq {

bool ClassRegistry::Register(VQ_ClassRecord* record)
{
    if (!record)
        return false;
    VQ_ClassRecord** link = &head_;
    VQ_ClassRecord** insertAt = nullptr;
    // The walk goes on after the place is found, because the same record may stand further down.
    // Nothing is changed until it ends.
    for (VQ_ClassRecord* at = head_; at; at = at->next) {
        if (at == record)
            return false;
        // In a chain of priorities 9, 5, 5, 1 a new 5 goes before the first 5.
        if (!insertAt && at->priority <= record->priority)
            insertAt = link;
        link = &at->next;
    }
    if (!insertAt)
        insertAt = link;
    record->next = *insertAt;
    *insertAt = record;

    // Full at 0, 64, 128 and so on, as places are added 64 at a time.
    if (count_ % kGrowth == 0)
        array_.resize(count_ + kGrowth, nullptr);
    // From the end: a new record stands before older ones with the same id.
    std::size_t place = count_;
    while (place > 0 && array_[place - 1]->classId >= record->classId) {
        array_[place] = array_[place - 1];
        --place;
    }
    array_[place] = record;
    ++count_;
    return true;
}

VQ_ClassRecord* ClassRegistry::Find(std::uint32_t classId) const
{
    std::size_t low = 0;
    std::size_t high = count_;
    while (low < high) {
        // With equal ids the halving decides which one is met: for 5, 5, 9 it is place 1, the
        // second.
        const std::size_t mid = (low + high) / 2;
        const std::uint32_t id = array_[mid]->classId;
        if (id == classId)
            return array_[mid];
        if (id < classId)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

VQ_Object* ClassRegistry::Create(std::uint32_t classId) const
{
    const VQ_ClassRecord* record = Find(classId);
    if (!record || !record->enabled || !record->Create)
        return nullptr;
    return record->Create();
}

void ClassRegistry::CheckAvailability()
{
    for (VQ_ClassRecord* record = head_; record; record = record->next)
        record->enabled = !record->IsAvailable || record->IsAvailable();
}

void ClassRegistry::Shutdown()
{
    // The chain links forward only, so it is copied to be walked backwards.
    std::vector<VQ_ClassRecord*> chain;
    for (VQ_ClassRecord* record = head_; record; record = record->next)
        chain.push_back(record);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->Shutdown)
            (*it)->Shutdown();
    // Records of packages go away with their modules: nothing may reach them.
    head_ = nullptr;
    array_.clear();
    count_ = 0;
}

std::vector<VQ_ClassRecord*> ClassRegistry::ById() const
{
    return {array_.begin(), array_.begin() + static_cast<std::ptrdiff_t>(count_)};
}

} // namespace vq
