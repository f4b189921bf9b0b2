// Faults walked over every call an install, an uninstall and a rollback
// make: for each kind of call (an open, a read, a write, a folder made, a
// deletion, a key opened, a value set) a first run counts the calls, then
// one run for each of them fails exactly that call. Every run must end (a
// hang fails the test), an install that does not complete must have said
// so, and afterwards what the registry and the logs record must agree with
// the files: the next start's repair, then an uninstall of whatever is
// marked installed, leave nothing of the product on the disk or in the
// registry, and nothing of the discs is touched.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>

#include "engine/install_process.h"
#include "engine/uninstall.h"
#include "faulty_services.h"
#include "install_test_product.h"
#include "shell/registry_repair.h"

namespace ostrel::installer {
namespace {

namespace fs = std::filesystem;
using testing::FaultKind;
using testing::FaultPlan;
using testing::FaultyFiles;
using testing::FaultyKeyStore;

enum class Scenario { Install, Uninstall, Rollback };

const char* ScenarioName(Scenario s) {
  switch (s) {
    case Scenario::Install:
      return "install";
    case Scenario::Uninstall:
      return "uninstall";
    case Scenario::Rollback:
      return "rollback";
  }
  return "?";
}

// Every file below a host folder with its content, to see what changed.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rest = fs::relative(it->path(), root).string();
    out[rest] = it->is_regular_file() ? testing::ReadHostFile(it->path().string()) : std::string("<folder>");
  }
  return out;
}

// One machine with the test product, for one run: the fault wrappers stand
// between the engine and the machine's files and key store.
class Machine : public testing::ProductTest {
 public:
  Machine() {
    SetUp();
    disc1_ = Snapshot(Host("d1"));
    disc2_ = Snapshot(Host("d2"));
  }
  void TestBody() override {}

  // The state a scenario starts from, made without faults.
  void Prepare(Scenario s) {
    if (s == Scenario::Install) {
      ChooseInstall();
      return;
    }
    ChooseInstall();
    if (s == Scenario::Rollback) {
      // The user gives up at the second disc: T1 is whole, T2 half there.
      ui.Respond([this](const test::FakeUi::Box& box) {
        if (box.text == "『DISC2』 に入れ替えて下さい。") return platform::BoxAnswer::No;
        return box.buttons == platform::BoxButtons::Ok ? platform::BoxAnswer::Ok : platform::BoxAnswer::Yes;
      });
    }
    std::uint8_t result = 0;
    RunInstall(app, services, job, result);
    EXPECT_EQ(result, s == Scenario::Uninstall ? 1 : 0);
    EXPECT_EQ(job.uninstalling.load(), s == Scenario::Rollback ? 1 : 0);
    SwapDisc("d1");
    if (s == Scenario::Uninstall) {
      Choose(0, 1, 1, 0);
      Choose(1, 1, 0, 1);
      Choose(2, 2, 2, 2);
      job.uninstalling.store(1);
    }
  }

  // The scenario through the faulty services; false when it did not
  // complete (an install that failed or stopped).
  bool Play(Scenario s) {
    switch (s) {
      case Scenario::Install: {
        std::uint8_t result = 0;
        RunInstall(app, faulty, job, result);
        // A stopped or failed run is rolled back by the script, as the menu's
        // RollbackRun does.
        if (job.uninstalling.load() == 1) RunUninstall(app, faulty, job, UninstallMode::Rollback);
        return result == 1;
      }
      case Scenario::Uninstall:
        RunUninstall(app, faulty, job, UninstallMode::Normal);
        return true;
      case Scenario::Rollback:
        RunUninstall(app, faulty, job, UninstallMode::Rollback);
        return true;
    }
    return false;
  }

  // The next start, then an uninstall of every part a mark says is there,
  // all without faults; what is left of the product, described.
  std::string Leftovers() {
    ui.Respond({});
    settings::RegKey reg(*store);
    shell::RepairInterruptedInstalls(files, profile, reg, app.IniPath.c_str());
    for (int t = 0; t < 3; ++t) {
      const std::string title = "T" + std::to_string(t + 1);
      const bool game = GameMark(t + 1) != 99 && GameMark(t + 1) != 0;
      const std::uint32_t voice = Mark("Product\\" + title, "Install KOE");
      const std::uint32_t music = Mark("Product\\" + title, "Install BGM");
      Choose(t, game ? 1 : 0, voice != 99 && voice != 0 ? 1 : 0, music != 99 && music != 0 ? 1 : 0);
    }
    app.SaveFileKeep.Clear();
    job.uninstalling.store(1);
    RunUninstall(app, services, job, UninstallMode::Normal);

    std::ostringstream out;
    for (const auto& [name, content] : Snapshot(Host("c/Games"))) out << " file " << name << ";";
    if (KeyExists("Software\\StudioOstrel")) out << " the product's key;";
    if (Snapshot(Host("d1")) != disc1_ || Snapshot(Host("d2")) != disc2_) out << " a disc changed;";
    return out.str();
  }

  std::size_t Boxes() { return ui.Texts().size(); }

  FaultPlan plan;
  FaultyFiles faultyFiles{files, plan};
  FaultyKeyStore faultyKeys{*store, plan};
  platform::Services faulty{faultyFiles, faultyKeys, clock, window, ui,
                            processes,   directx,    log,   fonts,  notes};

 private:
  void ChooseInstall() {
    Choose(0, 1, 1, 0);
    Choose(1, 1, 0, 1);
    Choose(2, 0, 0, 0);
    Prepared();
  }

  std::map<std::string, std::string> disc1_;
  std::map<std::string, std::string> disc2_;
};

struct Walk {
  Scenario scenario;
  FaultKind kind;
};

class FaultWalk : public ::testing::TestWithParam<Walk> {};

TEST_P(FaultWalk, EveryCallFailedOnceEndsCleanAndLeavesNothingUnrecorded) {
  const Walk walk = GetParam();
  int calls = 0;
  {
    Machine counting;
    counting.Prepare(walk.scenario);
    counting.plan.Arm(walk.kind, 0);
    ASSERT_TRUE(counting.Play(walk.scenario)) << "the run without a fault completes";
    calls = counting.plan.Count(walk.kind);
    EXPECT_EQ(counting.Leftovers(), "") << "without a fault";
  }
  // One run more than counted: the calls of a run may differ a little with
  // the threads' timing.
  for (int n = 1; n <= calls + 1; ++n) {
    SCOPED_TRACE(std::string(ScenarioName(walk.scenario)) + ", " + testing::FaultKindName(walk.kind) +
                 " call " + std::to_string(n) + " of " + std::to_string(calls) + " failing");
    Machine m;
    m.Prepare(walk.scenario);
    const std::size_t boxesBefore = m.Boxes();
    m.plan.Arm(walk.kind, n);
    auto run = std::async(std::launch::async, [&] { return m.Play(walk.scenario); });
    if (run.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      ADD_FAILURE() << "the run hangs";
      std::abort();  // the machine cannot be taken down under a thread that still runs
    }
    const bool completed = run.get();
    m.plan.Disarm();
    if (walk.scenario == Scenario::Install && !completed) {
      EXPECT_GT(m.Boxes(), boxesBefore) << "an install that did not complete says so";
    }
    EXPECT_EQ(m.Leftovers(), "") << "the call that failed: " << m.plan.Failed();
  }
  // Measured, for the record: how many calls of the kind the walk failed.
  std::printf("[ walked ] %s, %s: %d calls\n", ScenarioName(walk.scenario), testing::FaultKindName(walk.kind),
              calls);
}

std::vector<Walk> AllWalks() {
  std::vector<Walk> walks;
  for (Scenario s : {Scenario::Install, Scenario::Uninstall, Scenario::Rollback}) {
    for (std::size_t k = 0; k < testing::kFaultKinds; ++k) walks.push_back({s, static_cast<FaultKind>(k)});
  }
  return walks;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultWalk, ::testing::ValuesIn(AllWalks()),
                         [](const ::testing::TestParamInfo<Walk>& param) {
                           std::string name = std::string(ScenarioName(param.param.scenario)) + "_" +
                                              testing::FaultKindName(param.param.kind);
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace ostrel::installer
