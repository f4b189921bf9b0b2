/*
 * Tests points against regions and keeps the region count, the owners and the tracker's wake-ups
 * in step. Add and LockOwner share the mutex because the owners are plain weak pointers. Clear
 * takes no lock and only resets the count, so old records and owners stay in place until Add
 * writes over them.
 */
#include "script/regions.h"

namespace ostrel::script {

bool HotRegion::Contains(std::int32_t px, std::int32_t py) const {
  // 64-bit sums: a region near the end of the int32 range must not wrap.
  const std::int64_t left = x.load(std::memory_order_relaxed);
  const std::int64_t top = y.load(std::memory_order_relaxed);
  return left <= px && px < left + width.load(std::memory_order_relaxed) && top <= py &&
         py < top + height.load(std::memory_order_relaxed);
}

bool HotRegionTable::Add(AppState& app, const RegionSpec& spec, std::weak_ptr<ProgramCounter> owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t k = app.HotRegionCount.load();
  if (k >= kCapacity) return false;
  HotRegion& r = regions_[k];
  r.x.store(spec.x, std::memory_order_relaxed);
  r.y.store(spec.y, std::memory_order_relaxed);
  r.width.store(spec.width, std::memory_order_relaxed);
  r.height.store(spec.height, std::memory_order_relaxed);
  r.enter.store(spec.enter, std::memory_order_relaxed);
  r.leave.store(spec.leave, std::memory_order_relaxed);
  r.click.store(spec.click, std::memory_order_relaxed);
  // A reused place may still hold 1 from an earlier region, which would keep the new region's
  // enter handler from starting.
  r.hovered.store(0, std::memory_order_relaxed);
  owners_[k] = std::move(owner);
  app.PointerMode.store(PointerMode::Tracking);
  // Sequentially consistent: the tracking thread that sees the new count
  // sees the whole region.
  app.HotRegionCount.store(static_cast<std::uint8_t>(k + 1));
  // Comes after the count is stored, so that a tracker woken by it finds the new region.
  app.PointerWake.Notify();
  return true;
}

void HotRegionTable::Clear(AppState& app) {
  app.HotRegionCount.store(0);
  app.PointerWake.Notify();
}

std::shared_ptr<ProgramCounter> HotRegionTable::LockOwner(std::size_t k) const {
  assert(k < kCapacity && "region index beyond the table");
  std::lock_guard<std::mutex> lock(mutex_);
  return owners_[k].lock();
}

}  // namespace ostrel::script
