// The menu's hot regions: rectangles the script registers, each with code to
// run when the pointer enters or leaves it and an address to send its owner
// thread to when the user clicks inside it.
//
// The table belongs to the engine. Script threads fill it (AddRegion,
// ClearRegions) while the pointer-tracking thread reads it, so every field
// the tracking thread reads is an atomic written whole, and a region is
// written completely before HotRegionCount grows to include it; every change
// of the count wakes the tracker (PointerWake).
// The owner is held weakly: a sub-script thread may register regions and end
// while they are still in the table, and a click on such a region must find
// that the thread is gone rather than write to its program counter.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/app_state.h"

namespace ostrel::script {

class ProgramCounter;

// A handler or click address of -1: the region has none.
inline constexpr std::int32_t kNoHandler = -1;

struct HotRegion {
  std::atomic<std::int32_t> x{0};
  std::atomic<std::int32_t> y{0};
  std::atomic<std::int32_t> width{0};
  std::atomic<std::int32_t> height{0};
  std::atomic<std::int32_t> enter{kNoHandler};
  std::atomic<std::int32_t> leave{kNoHandler};
  std::atomic<std::int32_t> click{kNoHandler};
  // 1 while the enter handler has been started and the leave not yet.
  std::atomic<std::uint8_t> hovered{0};

  // x <= px < x + width and y <= py < y + height; an empty or negative size
  // contains nothing.
  bool Contains(std::int32_t px, std::int32_t py) const;
};

// What AddRegion stores, as the script wrote it.
struct RegionSpec {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t enter = kNoHandler;
  std::int32_t leave = kNoHandler;
  std::int32_t click = kNoHandler;
};

class HotRegionTable {
 public:
  static constexpr std::size_t kCapacity = 255;

  // Appends a region at HotRegionCount and resumes tracking (PointerMode 0).
  // A full table is left as it is, mode included: false.
  bool Add(AppState& app, const RegionSpec& spec, std::weak_ptr<ProgramCounter> owner);
  // Empties the table (HotRegionCount 0); the records keep their contents.
  static void Clear(AppState& app);

  HotRegion& operator[](std::size_t k) {
    assert(k < kCapacity && "region index beyond the table");
    return regions_[k];
  }
  const HotRegion& operator[](std::size_t k) const {
    assert(k < kCapacity && "region index beyond the table");
    return regions_[k];
  }

  // The owner of region k while that thread still exists, else null. The
  // pointer keeps the counter alive for as long as the caller holds it.
  std::shared_ptr<ProgramCounter> LockOwner(std::size_t k) const;

 private:
  std::array<HotRegion, kCapacity> regions_;
  // The owners are not atomics; this guards them, and makes two threads
  // adding at once take different places.
  mutable std::mutex mutex_;
  std::array<std::weak_ptr<ProgramCounter>, kCapacity> owners_;
};

}  // namespace ostrel::script
