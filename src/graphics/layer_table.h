// The layer table and its lock.
//
// LayerLock is the engine's one lock: it guards the layer table and its
// companion tables, the dirty flags of the script threads and
// RedrawRequested. It stands for a critical section, so a thread that holds
// it may take it again.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ostrel::graphics {

struct LayerTable {
  std::recursive_mutex LayerLock;
  std::atomic<std::uint8_t> RedrawRequested{0};
};

}  // namespace ostrel::graphics
