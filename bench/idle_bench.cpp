// What an idle menu costs: the real program, its main script thread on Halt
// with four regions registered and nothing moving, once with the pointer
// outside the window and once resting inside a region whose enter handler
// has run. Both on the headless backend and on the GTK backend under an
// Xvfb of the benchmark's own. After the menu is up (and has settled past
// the main thread's start pause and the handler's frame) the process's CPU
// time is taken over 3 s of wall time and reported as % of one core, in
// total and per thread, with each thread's wake-ups per second: a thread
// that polls shows as a high wake-up rate. The goal is under 0.5 % of one
// core for the whole process.
//
// The figure is only meaningful beside what the machine charges for a
// wake-up, so BM_BareSleepLoop measures a thread of this process that does
// nothing but sleep 1 ms in a loop (relative sleeps, and absolute deadlines
// with clock_nanosleep): what one thread polling every millisecond costs.
//
// Times come from /proc/PID/task/TID/schedstat (nanoseconds on a CPU) and
// voluntary context switches from .../status; cpu_pct_stat is the
// process's utime+stime from /proc/PID/stat (clock ticks, threads that
// ended included) as a cross-check. A headless run ends by its automation
// script (`wait`, then `close`), which costs nothing while it waits; a GTK
// run is ended with SIGTERM; whatever would still run is killed and
// reaped. With --program=PATH it runs another build of the program, so
// that two builds can be set side by side on the same machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>

#include "headless_run.h"

namespace {

using namespace ostrel::bench;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr auto kMeasure = std::chrono::milliseconds(3000);
// A point of the first region, in client coordinates.
constexpr int kInsideX = 20;
constexpr int kInsideY = 60;

// Four buttons in a row, each with enter, leave and click handlers; the
// main thread registers them and halts.
std::string IdleMenu() {
  std::string source =
      "main:\n"
      "  LoadPicture 0, \"back.bmp\", \"\"\n"
      "  SetVisible 0, 1\n"
      "  Commit\n";
  for (int i = 0; i < 4; ++i) {
    source += "  AddRegion " + std::to_string(8 + i * 38) + ", 48, 24, 24, lit, unlit, clicked\n";
  }
  source +=
      "idle:\n"
      "  Halt\n"
      "clicked:\n"
      "  Jump idle\n"
      "lit:\n"
      "  LoadPicture 1, \"button.bmp\", \"\"\n"
      "  SetVisible 1, 1\n"
      "  Commit\n"
      "  StopThread\n"
      "unlit:\n"
      "  SetVisible 1, 0\n"
      "  Commit\n"
      "  StopThread\n";
  return source;
}

struct TaskTimes {
  std::uint64_t cpuNs = 0;
  std::uint64_t wakeups = 0;  // voluntary context switches
  std::string name;           // the thread's name; the program's own threads have none of their own
};

// Every thread of a process by thread id (ascending, which is the order the
// program created them in).
std::map<long, TaskTimes> SampleTasks(pid_t pid) {
  std::map<long, TaskTimes> tasks;
  std::error_code failed;
  const fs::path folder = fs::path("/proc") / std::to_string(pid) / "task";
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
    TaskTimes t;
    std::istringstream(ReadWholeFile(entry.path() / "schedstat")) >> t.cpuNs;
    std::istringstream(ReadWholeFile(entry.path() / "comm")) >> t.name;
    std::istringstream status(ReadWholeFile(entry.path() / "status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakeups = std::stoull(line.substr(24));
    }
    tasks[std::stol(entry.path().filename().string())] = t;
  }
  return tasks;
}

// utime+stime of the whole process (threads that ended included), in
// clock ticks.
std::uint64_t ProcessTicks(pid_t pid) {
  const std::string stat = ReadWholeFile(fs::path("/proc") / std::to_string(pid) / "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  // Fields 3..13 come before utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) fields >> skip;
  std::uint64_t utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

// What the program's own threads are, in the order it starts them on a
// start from a fixed drive: the main thread (which runs the window's message
// loop), on the headless backend the run's watchdog and the automation
// runner (started with the window), then the renderer, the pointer-tracking
// thread and the main script thread. A timer thread only comes with the
// first Wait. Threads of the libraries (GLib's) go by their own names.
const std::vector<std::string> kHeadlessRoles = {"main_loop", "watchdog", "automation",
                                                 "renderer",  "pointer",  "script"};
const std::vector<std::string> kGtkRoles = {"main_loop", "renderer", "pointer", "script"};

// Takes the process's CPU time over kMeasure and reports it.
void MeasureIdle(benchmark::State& state, pid_t pid, const std::vector<std::string>& roles,
                 const std::string& title) {
  const double wallMs = std::chrono::duration<double, std::milli>(kMeasure).count();
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  const auto before = SampleTasks(pid);
  const std::uint64_t ticksBefore = ProcessTicks(pid);
  const auto started = Clock::now();
  std::this_thread::sleep_for(kMeasure);
  const auto after = SampleTasks(pid);
  const std::uint64_t ticksAfter = ProcessTicks(pid);
  const double measuredMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  state.SetIterationTime(measuredMs / 1000.0);

  const std::string own = after.empty() ? "" : after.begin()->second.name;
  double totalNs = 0;
  double totalWakes = 0;
  std::size_t index = 0;
  std::fprintf(stderr, "%s\n%-12s %8s %10s %12s %10s\n", title.c_str(), "thread", "tid", "% core",
               "wakeups/s", "us/wakeup");
  for (const auto& [tid, end] : after) {
    const auto start = before.find(tid);
    const TaskTimes from = start != before.end() ? start->second : TaskTimes{};
    const double ns = static_cast<double>(end.cpuNs - from.cpuNs);
    const double wakes = static_cast<double>(end.wakeups - from.wakeups);
    totalNs += ns;
    totalWakes += wakes;
    std::string role = end.name;
    if (end.name == own) {
      role = index < roles.size() ? roles[index] : "t" + std::to_string(index);
      ++index;
    }
    const double pct = ns / (measuredMs * 1e6) * 100.0;
    const double perSecond = wakes / (measuredMs / 1000.0);
    std::fprintf(stderr, "%-12s %8ld %10.3f %12.1f %10.1f\n", role.c_str(), tid, pct, perSecond,
                 wakes > 0 ? ns / wakes / 1000.0 : 0.0);
    state.counters[role + "_pct"] = pct;
    state.counters[role + "_wakes"] = perSecond;
  }
  state.counters["cpu_pct"] = totalNs / (measuredMs * 1e6) * 100.0;
  state.counters["wakes_per_s"] = totalWakes / (measuredMs / 1000.0);
  state.counters["cpu_pct_stat"] = static_cast<double>(ticksAfter - ticksBefore) /
                                   static_cast<double>(ticksPerSecond) / (wallMs / 1000.0) * 100.0;
  state.counters["threads"] = static_cast<double>(after.size());
}

void HeadlessIdle(benchmark::State& state, const fs::path& program, bool inside) {
  AdoptOrphans();
  Product product(program, IdleMenu(), kWidth, kHeight);
  if (!product.Error().empty()) {
    state.SkipWithError(product.Error().c_str());
    return;
  }
  for (auto _ : state) {
    // The script keeps the menu up well past the measurement, then closes it.
    const auto keepUp =
        std::chrono::duration_cast<std::chrono::milliseconds>(kSettle + kMeasure).count() + 1500;
    const std::string move = inside ? "move " + std::to_string(kInsideX) + " " + std::to_string(kInsideY) +
                                          "\nexpect \"frame 2\"\n"
                                    : "";
    const pid_t pid = product.Start(
        Medium::Fixed, "expect \"frame 1\"\n" + move + "wait " + std::to_string(keepUp) + "\nclose\nend\n");
    const char* shown = inside ? "frame 2" : "frame 1";
    if (pid < 0 || !product.WaitForEvent(shown, std::chrono::milliseconds(1), std::chrono::seconds(10))) {
      ReapAll(std::chrono::seconds(1));
      state.SkipWithError("the menu did not come up");
      break;
    }
    std::this_thread::sleep_for(kSettle);
    MeasureIdle(state, pid, kHeadlessRoles,
                inside ? "headless, pointer in a region" : "headless, pointer outside");
    const bool ended = ReadWholeFile(product.Transcript()).find(" exit ") != std::string::npos;
    state.counters["ended_early"] = ended ? 1 : 0;
    state.counters["killed"] = ReapAll(std::chrono::seconds(10));
  }
}

// A program run to its end with the output thrown away; its exit code, or -1.
int RunTool(const std::vector<std::string>& args, const std::string& display, std::string* output = nullptr) {
  const fs::path out = fs::temp_directory_path() / ("ostrel-bench-tool-" + std::to_string(getpid()));
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  }
  env.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned) waitpid(pid, &status, 0);
  if (output != nullptr) *output = ReadWholeFile(out);
  std::error_code ignored;
  fs::remove(out, ignored);
  return spawned && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An Xvfb of our own on a free display; ended (by its id) when destroyed.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<const char*> argv = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                                     "1024x768x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv.data()), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Xvfb writes the display number it took once it is ready.
    std::string number;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (pid_ < 0 || poll(&p, 1, 10000) <= 0) break;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty when there is no display.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The screen position of the program's window once it is shown.
std::optional<std::pair<int, int>> WaitForWindow(const std::string& display) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    std::string found;
    RunTool(
        {"xdotool", "search", "--onlyvisible", "--name", "^Ostrel Bench$", "getwindowgeometry", "--shell"},
        display, &found);
    const std::size_t x = found.find("X=");
    const std::size_t y = found.find("Y=");
    if (x != std::string::npos && y != std::string::npos) {
      return std::make_pair(std::atoi(found.c_str() + x + 2), std::atoi(found.c_str() + y + 2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// Ends the program by SIGTERM and waits for it (the display stays ours to
// end); false when it had to be killed.
bool EndProgram(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

void GtkIdle(benchmark::State& state, const fs::path& program, bool inside) {
  AdoptOrphans();
  VirtualDisplay display;
  if (display.Name().empty()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  Product product(program, IdleMenu(), kWidth, kHeight);
  if (!product.Error().empty()) {
    state.SkipWithError(product.Error().c_str());
    return;
  }
  for (auto _ : state) {
    // The pointer starts in the middle of the screen, where the window is.
    RunTool({"xdotool", "mousemove", "0", "0"}, display.Name());
    const pid_t pid = product.Start(Medium::Fixed, "", display.Name());
    const auto window = pid < 0 ? std::nullopt : WaitForWindow(display.Name());
    if (!window) {
      if (pid > 0) EndProgram(pid);
      state.SkipWithError("the menu did not come up");
      break;
    }
    if (inside) {
      RunTool({"xdotool", "mousemove", std::to_string(window->first + kInsideX),
               std::to_string(window->second + kInsideY)},
              display.Name());
    }
    // Past the main thread's start pause, and the enter handler's frame.
    std::this_thread::sleep_for(kSettle);
    MeasureIdle(state, pid, kGtkRoles, inside ? "gtk, pointer in a region" : "gtk, pointer outside");
    state.counters["killed"] = EndProgram(pid) ? 0 : 1;
  }
}

// A thread that only sleeps 1 ms, 3 s long: its CPU time per second and per
// wake-up, with relative sleeps (arg 0, as std::this_thread::sleep_for) and
// with absolute deadlines (arg 1, clock_nanosleep TIMER_ABSTIME).
void BM_BareSleepLoop(benchmark::State& state) {
  const bool absolute = state.range(0) == 1;
  for (auto _ : state) {
    double cpuNs = 0;
    long wakes = 0;
    const auto started = Clock::now();
    std::thread([&] {
      timespec cpuStart{}, cpuEnd{}, next{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
      clock_gettime(CLOCK_MONOTONIC, &next);
      const auto until = Clock::now() + kMeasure;
      while (Clock::now() < until) {
        if (absolute) {
          next.tv_nsec += 1000000;
          if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
          }
          clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++wakes;
      }
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
      cpuNs = static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e9 +
              static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec);
    }).join();
    const double wallNs = std::chrono::duration<double, std::nano>(Clock::now() - started).count();
    state.SetIterationTime(wallNs / 1e9);
    state.counters["cpu_pct"] = cpuNs / wallNs * 100.0;
    state.counters["wakes_per_s"] = static_cast<double>(wakes) / (wallNs / 1e9);
    state.counters["us_per_wake"] = wakes > 0 ? cpuNs / static_cast<double>(wakes) / 1000.0 : 0;
  }
}

BENCHMARK(BM_BareSleepLoop)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = TakeProgramFlag(argc, argv, OSTREL_BENCH_PROGRAM);
  for (const bool inside : {false, true}) {
    const std::string where = inside ? "/pointer_in_region" : "/pointer_outside";
    RegisterRuns(("BM_IdleMenu/headless" + where).c_str(), 1,
                 [program, inside](benchmark::State& state) { HeadlessIdle(state, program, inside); });
    RegisterRuns(("BM_IdleMenu/gtk_xvfb" + where).c_str(), 1,
                 [program, inside](benchmark::State& state) { GtkIdle(state, program, inside); });
  }
  return RunRegistered(argc, argv);
}
