#pragma once

// Snapshot store settings for the document tests.

#include "document/SnapshotStore.h"

#include <cstddef>

namespace tavrix::test {

// Everything kept in memory and packed on the calling thread, so a test sees each
// step at once and nothing touches the disk.
inline TSnapshotStoreOptions InMemory() {
    TSnapshotStoreOptions o;
    o.BudgetBytes = std::size_t(1) << 40;
    o.SpillFolder.clear();
    o.Background = false;
    return o;
}

} // namespace tavrix::test
