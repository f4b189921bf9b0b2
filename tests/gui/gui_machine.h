// What the tests of the GTK backend on a real X server share.
//
// Each test starts its own Xvfb (on a free display number, -displayfd), and
// for the second run of every case the openbox window manager on it, lays
// out a scratch machine like the headless end-to-end tests do (the demo
// disc mapped as a CD-ROM drive, a fixed drive for the temporary folder, a
// key store and lock folder of its own) and plays the user with xdotool:
// real pointer and key events through the X server. What the screen shows
// is read back with ImageMagick's import. The backend's control report
// (OSTREL_GTK_CONTROLS) says where the buttons of boxes and dialogs are.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_colours.h"
#include "resources/dialog_template.h"
#include "support/demo_menu.h"

extern char** environ;

namespace ostrel::gui {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel::demo::Bgr;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto until = Clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A started process, ended (by its id) when it goes out of scope.
class Process {
 public:
  Process() = default;
  Process(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }
  Process& operator=(Process&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(status_, other.status_);
    return *this;
  }
  ~Process() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGTERM);
      if (!Wait(std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        Wait(std::chrono::seconds(5));
      }
    }
  }
  bool Started() const { return pid_ > 0; }
  // The exit code once it has ended within the limit.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    WaitFor(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
          return status_.has_value();
        },
        limit);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A screenshot of the root window (a P6 file from import).
class Screen {
 public:
  explicit Screen(const fs::path& ppm) {
    const std::string bytes = ReadFile(ppm);
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width_ >> height_ >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || width_ <= 0 || height_ <= 0) return;
    pixels_ = bytes.substr(static_cast<std::size_t>(in.tellg()));
    valid_ = pixels_.size() >= static_cast<std::size_t>(width_ * height_ * 3);
  }
  bool valid() const { return valid_; }
  Bgr At(int x, int y) const {
    if (!valid_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {1, 2, 3};
    const std::size_t at = static_cast<std::size_t>((y * width_ + x) * 3);
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(pixels_[at + i]); };
    return {byte(2), byte(1), byte(0)};
  }
  // Pixels of a rectangle darker than the theme's greys: text.
  int DarkPixels(int x, int y, int w, int h) const {
    int n = 0;
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) {
        const Bgr c = At(i, j);
        if (c.r < 100 && c.g < 100 && c.b < 100) ++n;
      }
    }
    return n;
  }

 private:
  int width_ = 0, height_ = 0;
  std::string pixels_;
  bool valid_ = false;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

// Pixels of a rectangle that differ between two screens.
inline int Differences(const Screen& a, const Screen& b, const Rect& r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) n += a.At(x, y) != b.At(x, y) ? 1 : 0;
  }
  return n;
}

// Pixels of a row far from its background (taken at its right end): the
// glyphs of its text, dark on a plain row and light on a selected one.
inline int Glyphs(const Screen& s, const Rect& r) {
  const Bgr back = s.At(r.x + r.w - 2, r.y + r.h / 2);
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      const Bgr c = s.At(x, y);
      n += std::abs(c.r - back.r) + std::abs(c.g - back.g) + std::abs(c.b - back.b) > 150 ? 1 : 0;
    }
  }
  return n;
}

// The demo's colours as the screen shows them.
constexpr Bgr kDesktop{255, 255, 255};  // Xvfb -wr

class GuiTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-gui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"c", "tmp", "run", "data", "home", "cd"})
      fs::create_directories(root_ / folder);
    fs::copy(OSTREL_DEMO_DISC1, root_ / "cd", fs::copy_options::recursive);
    ASSERT_TRUE(StartDisplay());
    if (GetParam()) {
      ASSERT_TRUE(StartWindowManager());
    }
  }
  void TearDown() override {
    programs_.clear();
    wm_ = Process();
    xvfb_ = Process();
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(root_, ignored);
  }

  bool StartDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Xvfb writes the display number it took to the descriptor it is given.
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
        "-wr",  "-noreset"};
    xvfb_ = Process(args, BaseEnvironment(), root_ / "xvfb.log");
    close(fds[1]);
    std::string number;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  bool StartWindowManager() {
    const fs::path ready = root_ / "wm-ready";
    wm_ = Process({"openbox", "--sm-disable", "--startup", "touch " + ready.string()}, DisplayEnvironment(),
                  root_ / "wm.log");
    return WaitFor([&] { return fs::exists(ready); });
  }

  std::vector<std::string> BaseEnvironment() const {
    std::vector<std::string> env;
    std::string tsan;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("OSTREL_", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 || entry.rfind("XDG_", 0) == 0 ||
          entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_", 0) == 0 ||
          entry.rfind("DBUS_", 0) == 0 || entry.rfind("HOME=", 0) == 0 ||
          entry.rfind("ASAN_OPTIONS=", 0) == 0) {
        continue;
      }
      if (entry.rfind("TSAN_OPTIONS=", 0) == 0) {
        tsan = entry.substr(13);
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("TSAN_OPTIONS=" + tsan + " suppressions=" + OSTREL_GUI_SOURCE "/../tsan.supp");
    env.push_back("HOME=" + (root_ / "home").string());
    // GTK keeps caches and fonts for the life of the process by design.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
  }
  std::vector<std::string> DisplayEnvironment() const {
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("DISPLAY=" + display_);
    return env;
  }
  std::vector<std::string> ProgramEnvironment(const std::string& drives) const {
    std::vector<std::string> env = DisplayEnvironment();
    env.push_back("OSTREL_PLATFORM=gtk");
    env.push_back("OSTREL_DRIVES=" + drives);
    env.push_back("OSTREL_REGISTRY=" + (root_ / "registry.sqlite3").string());
    env.push_back("OSTREL_GTK_CONTROLS=" + Controls().string());
    env.push_back("TMPDIR=" + (root_ / "tmp").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root_ / "run").string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    return env;
  }
  std::string DiscDrives() const {
    return "C:=" + (root_ / "c").string() + ":fixed;D:=" + (root_ / "cd").string() +
           ":cdrom;T:=" + (root_ / "tmp").string() + ":fixed";
  }
  fs::path Controls() const { return root_ / "controls.txt"; }

  // Starts the program on the disc; the disc instance starts the menu from
  // the temporary folder and ends.
  void StartFromDisc() {
    programs_.emplace_back(std::vector<std::string>{(root_ / "cd" / "install").string()},
                           ProgramEnvironment(DiscDrives()), root_ / "program.log");
  }

  // Runs a tool on the display and returns what it printed.
  std::string Tool(const std::vector<std::string>& args) {
    const fs::path out = root_ / "tool.out";
    fs::remove(out);
    Process p(args, DisplayEnvironment(), out);
    p.Wait(std::chrono::seconds(30));
    return ReadFile(out);
  }
  void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    Tool(all);
  }

  // The first window with this title that is on the screen.
  std::optional<std::string> VisibleWindow(const std::string& title, bool onlyVisible = true) {
    std::vector<std::string> args = {"xdotool", "search"};
    if (onlyVisible) args.push_back("--onlyvisible");
    args.insert(args.end(), {"--name", "^" + title + "$"});
    std::istringstream lines(Tool(args));
    std::string id;
    if (std::getline(lines, id) && !id.empty() && std::isdigit(static_cast<unsigned char>(id[0]))) return id;
    return std::nullopt;
  }
  Rect Geometry(const std::string& window) {
    Rect r;
    std::istringstream lines(Tool({"xdotool", "getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(lines, line);) {
      const auto value = [&](const char* key) { return std::atoi(line.c_str() + std::string(key).size()); };
      if (line.rfind("X=", 0) == 0) r.x = value("X=");
      if (line.rfind("Y=", 0) == 0) r.y = value("Y=");
      if (line.rfind("WIDTH=", 0) == 0) r.w = value("WIDTH=");
      if (line.rfind("HEIGHT=", 0) == 0) r.h = value("HEIGHT=");
    }
    return r;
  }
  Rect WaitForMenu() {
    std::optional<std::string> window;
    EXPECT_TRUE(WaitFor([&] { return (window = VisibleWindow("Ostrel Demo")).has_value(); }))
        << ReadFile(root_ / "program.log");
    if (!window) return {};
    menu_ = *window;
    return Geometry(*window);
  }

  Screen Shot() {
    const fs::path file = root_ / "screen.ppm";
    fs::remove(file);
    Tool({"/usr/bin/import", "-window", "root", "-depth", "8", "ppm:" + file.string()});
    return Screen(file);
  }
  bool WaitForPixel(int x, int y, Bgr colour) {
    return WaitFor([&] { return Shot().At(x, y) == colour; });
  }

  // The last reported place of a control ("control 5000", "button no").
  std::optional<Rect> Reported(const std::string& prefix) {
    std::istringstream lines(ReadFile(Controls()));
    std::optional<Rect> found;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(prefix + " ", 0) != 0) continue;
      std::istringstream values(line.substr(prefix.size() + 1));
      Rect r;
      if (values >> r.x >> r.y >> r.w >> r.h) found = r;
    }
    return found;
  }
  bool Reports(const std::string& text) { return ReadFile(Controls()).find(text) != std::string::npos; }

  // A press, a move in steps a hand would make, a release.
  void Drag(int x, int y, int dx, int dy) {
    Xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "mousedown", "1", "sleep",
             "0.1"});
    for (int step = 1; step <= 5; ++step) {
      Xdotool({"mousemove", std::to_string(x + dx * step / 5), std::to_string(y + dy * step / 5), "sleep",
               "0.05"});
    }
    Xdotool({"sleep", "0.1", "mouseup", "1"});
  }
  void Click(int x, int y) {
    Xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
  }

  // The last report of a dialog: its controls and rows by their report
  // names ("control 1", "row 1000 0"), its base units and missing glyphs.
  struct Block {
    std::map<std::string, Rect> places;
    int baseX = 0, baseY = 0;
    int missingGlyphs = -1;
  };
  std::optional<Block> Report(const std::string& dialog) {
    std::istringstream lines(ReadFile(Controls()));
    std::optional<Block> last;
    std::optional<Block> current;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("dialog ", 0) == 0 || line.rfind("box ", 0) == 0) {
        if (current) last = current;
        current.reset();
        if (line == "dialog " + dialog + " shown" || line == "dialog " + dialog + " moved") current = Block();
        continue;
      }
      if (!current) continue;
      std::istringstream words(line);
      std::string kind;
      words >> kind;
      if (kind == "units") {
        words >> current->baseX >> current->baseY;
      } else if (kind == "missing") {
        std::string glyphs;
        words >> glyphs >> current->missingGlyphs;
      } else if (kind == "control" || kind == "row") {
        std::string id, n;
        words >> id;
        if (kind == "row") words >> n;
        Rect r;
        words >> r.x >> r.y >> r.w >> r.h;
        current->places[kind + " " + id + (n.empty() ? "" : " " + n)] = r;
      }
    }
    if (current) last = current;
    return last;
  }
  std::optional<Block> WaitForDialog(const std::string& dialog) {
    std::optional<Block> block;
    WaitFor([&] { return (block = Report(dialog)).has_value() && block->missingGlyphs >= 0; });
    return block;
  }
  int Dark(const Rect& r) { return Shot().DarkPixels(r.x + 2, r.y + 2, r.w - 4, r.h - 4); }

  fs::path root_;
  std::string display_;
  std::string menu_;
  Process xvfb_;
  Process wm_;
  std::vector<Process> programs_;
};

// A button or card of the demo's menu, from its source.
inline ostrel::test::MenuRegion Region(const char* click) {
  static const std::string source = ostrel::test::ReadMenuSource(OSTREL_DEMO_SOURCE "/menu.asm");
  return ostrel::test::FindMenuRegion(source, click).value_or(ostrel::test::MenuRegion{});
}

// Spots of the title screen clear of every label: the background below and
// in the band behind the name, a point of a button, and one of the last
// title card that the information panel covers when it is up (grey while
// its title is not installed).
constexpr int kBackgroundX = 460, kBackgroundY = 140;
constexpr int kBandX = 600, kBandY = 60;
inline Bgr ButtonSpot(const Screen& s, const Rect& w, const char* click) {
  const auto r = Region(click);
  return s.At(w.x + r.x + 10, w.y + r.y + 20);
}
struct PanelSpot {
  int x, y;  // in the window
  Bgr card, panel;
};
inline PanelSpot UnderPanel() {
  const auto card = Region("card2_click");
  const int x = card.x + 310, y = card.y + 63;
  return {x, y, ostrel::demo::DimCardAt(310, 63), ostrel::demo::PanelAt(x - 280, y - 160)};
}

// The first picture the demo shows, as the screen shows it.
inline void ExpectMenu(const Screen& s, const Rect& w) {
  using namespace ostrel::demo;
  EXPECT_EQ(s.At(w.x + kBackgroundX, w.y + kBackgroundY), TitleBackgroundAt(kBackgroundX, kBackgroundY));
  EXPECT_EQ(s.At(w.x + kBandX, w.y + kBandY), TitleBackgroundAt(kBandX, kBandY));
  EXPECT_EQ(ButtonSpot(s, w, "info_click"), ButtonAt(10, 20, false));
  EXPECT_EQ(ButtonSpot(s, w, "exit_click"), ButtonAt(10, 20, false));
  // The mask rounds the corners off: the desktop shows there.
  EXPECT_EQ(s.At(w.x + 1, w.y + 1), kDesktop);
  EXPECT_EQ(s.At(w.x + w.w - 2, w.y + w.h - 2), kDesktop);
  EXPECT_EQ(s.At(w.x - 3, w.y + 100), kDesktop);
}
inline bool ShowsBackground(const Screen& s, const Rect& w) {
  const Bgr expected = ostrel::demo::TitleBackgroundAt(kBackgroundX, kBackgroundY);
  return s.At(w.x + kBackgroundX, w.y + kBackgroundY) == expected;
}

inline std::string WindowManagerName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "WithWindowManager" : "WithoutWindowManager";
}

}  // namespace ostrel::gui
