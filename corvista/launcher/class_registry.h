// The class registry: every registered class record, in a chain ordered by
// priority (largest first, the newest first among equals) and in an array
// sorted by class id for creation by binary search.
#pragma once

#include "corvista/launcher/vq_abi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

class ClassRegistry {
public:
    // The array grows by this many places whenever it is full.
    static constexpr std::size_t kGrowth = 64;

    // Inserts `record` into the chain and the array. A record that is already
    // registered is left as it is (linking it twice would make the chain a loop).
    // False for that and for a null record.
    bool Register(VQ_ClassRecord* record);

    // The record the binary search meets for `classId`, or nullptr.
    VQ_ClassRecord* Find(std::uint32_t classId) const;

    // An object of the class, or nullptr when no record has the id, the record is
    // not enabled or has no creator, or the creator fails.
    VQ_Object* Create(std::uint32_t classId) const;

    // Enables each record of the chain whose availability check is absent or
    // answers true, and disables the others, in chain order.
    void CheckAvailability();

    // Calls the shutdown hooks from the last record of the chain to the first,
    // then forgets every record.
    void Shutdown();

    VQ_ClassRecord* Head() const { return head_; }
    std::size_t Count() const { return count_; }
    std::size_t Capacity() const { return array_.size(); }
    // The array's records in order (for tests and traces).
    std::vector<VQ_ClassRecord*> ById() const;

private:
    VQ_ClassRecord* head_ = nullptr;
    std::vector<VQ_ClassRecord*> array_; // its size is the capacity
    std::size_t count_ = 0;
};

} // namespace vq
