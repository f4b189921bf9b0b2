// What the code under test runs on: one fake of each platform service,
// handed out together as the services. A test world may put a service of
// its own in the place of a fake (real files over a drive map, a key store
// it reads back, a clock that really runs); the world's own fake of that
// kind then stays out of the services.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/shared/std_clock.h"
#include "support/fake_ui.h"
#include "support/fakes.h"
#include "support/scratch_key_store.h"

namespace ostrel::test {

struct World {
  struct Setup {
    platform::Files* files = nullptr;    // in the place of the memory files
    platform::KeyStore* keys = nullptr;  // in the place of the world's key store
    platform::Clock* clock = nullptr;    // in the place of the fake clock
    // The world's key store: an empty scratch store of its own (support/
    // scratch_key_store.h), else one that holds nothing.
    bool scratchKeys = false;
    bool realTime = false;  // the system's clock in the place of the fake clock
    FakeClock::Pause pause = FakeClock::Pause::Yield;
    bool logOn = false;
    bool traceOn = false;
  };

  World() : World(Setup{}) {}
  explicit World(const Setup& setup)
      : clock(setup.pause),
        log(setup.logOn, setup.traceOn),
        realClock(setup.realTime ? std::make_unique<platform::StdClock>() : nullptr),
        scratchKeys(setup.scratchKeys ? MakeScratchKeys() : nullptr),
        keys(setup.keys    ? *setup.keys
             : scratchKeys ? *scratchKeys
                           : static_cast<platform::KeyStore&>(nullKeys)),
        services{setup.files ? *setup.files : files,
                 keys,
                 setup.clock ? *setup.clock
                 : realClock ? *realClock
                             : static_cast<platform::Clock&>(clock),
                 window,
                 ui,
                 processes,
                 directx,
                 log,
                 fonts,
                 notes} {}
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  MemoryFiles files;
  FakeClock clock;
  FakeWindow window;
  FakeUi ui;
  FakeProcesses processes;
  FakeDirectX directx;
  MemoryLog log;
  FakeFonts fonts;
  FakeNotes notes;

 private:
  static std::unique_ptr<platform::KeyStore> MakeScratchKeys() {
    std::string error;
    auto store = ScratchKeyStore(error);
    EXPECT_TRUE(store) << error;
    return store;
  }
  NullKeyStore nullKeys;
  std::unique_ptr<platform::Clock> realClock;
  std::unique_ptr<platform::KeyStore> scratchKeys;

 public:
  platform::KeyStore& keys;
  platform::Services services;
};

}  // namespace ostrel::test
