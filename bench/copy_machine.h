// The machine of a copy worker in the benchmarks: real files below a host
// folder as drive C:, a clock of the caller's (InstantClock: sleeps return
// at once, the worker's yields counted), and stand-ins for what a copy that
// goes well never calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/posix_files.h"
#include "support/fake_processes.h"
#include "support/fake_ui.h"
#include "support/fakes.h"

namespace ostrel::bench {

// Sleeps return at once; the 1 ms yields are counted.
class InstantClock final : public platform::Clock {
 public:
  void SleepMs(std::uint32_t ms) override {
    if (ms == 1) yields.fetch_add(1);
  }
  void YieldToOthers() override { yields.fetch_add(1); }
  std::uint64_t NowMs() override { return 0; }
  std::uint32_t MinPeriodMs() override { return 1; }
  TimerId StartPeriodic(std::uint32_t, std::function<void()>) override { return 0; }
  void StopPeriodic(TimerId) override {}
  std::atomic<std::uint64_t> yields{0};
};

// The services of a copy: real files below root as C:, the given clock,
// and stand-ins for what a copy that goes well never calls.
struct CopyMachine {
  CopyMachine(const std::filesystem::path& root, platform::Clock& clock)
      : files(std::make_unique<platform::DriveMap>(
                  std::vector<platform::DriveEntry>{{'C', root.string(), platform::DriveType::Fixed}}),
              "/tmp"),
        services{files, keys, clock, window, ui, processes, directx, log, fonts, notes} {}
  platform::PosixFiles files;
  test::NullKeyStore keys;
  platform::NoNotes notes;
  test::FakeWindow window;
  test::FakeUi ui;
  test::FakeProcesses processes;
  test::FakeDirectX directx;
  test::MemoryLog log;
  test::FakeFonts fonts;
  platform::Services services;
};

}  // namespace ostrel::bench
