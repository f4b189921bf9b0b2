// The GTK backend on a real X server.
//
// Each test starts its own Xvfb (on a free display number, -displayfd), and
// for the second run of every case the openbox window manager on it, lays
// out a scratch machine like the headless end-to-end tests do (the demo
// disc mapped as a CD-ROM drive, a fixed drive for the temporary folder, a
// key store and lock folder of its own) and plays the user with xdotool:
// real pointer and key events through the X server. What the screen shows
// is read back with ImageMagick's import. The backend's control report
// (OSTREL_GTK_CONTROLS) says where the buttons of boxes and dialogs are.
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

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel::demo::Bgr;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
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
          if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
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

// The demo's colours as the screen shows them.
constexpr Bgr kDesktop{255, 255, 255};  // Xvfb -wr

class GuiTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-gui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"c", "tmp", "run", "data", "home", "cd"}) fs::create_directories(root_ / folder);
    fs::copy(OSTREL_DEMO_DISC, root_ / "cd", fs::copy_options::recursive);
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
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp", "-wr", "-noreset"};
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
          entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_", 0) == 0 || entry.rfind("DBUS_", 0) == 0 ||
          entry.rfind("HOME=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0) {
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
    Xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "mousedown", "1", "sleep", "0.1"});
    for (int step = 1; step <= 5; ++step) {
      Xdotool({"mousemove", std::to_string(x + dx * step / 5), std::to_string(y + dy * step / 5), "sleep", "0.05"});
    }
    Xdotool({"sleep", "0.1", "mouseup", "1"});
  }
  void Click(int x, int y) { Xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"}); }

  fs::path root_;
  std::string display_;
  std::string menu_;
  Process xvfb_;
  Process wm_;
  std::vector<Process> programs_;
};

// The first picture the demo shows, as the screen shows it.
void ExpectMenu(const Screen& s, const Rect& w) {
  EXPECT_EQ(s.At(w.x + 200, w.y + 10), ostrel::demo::kBackground);
  EXPECT_EQ(s.At(w.x + 200, w.y + 40), ostrel::demo::kBand);
  EXPECT_EQ(s.At(w.x + 100, w.y + 224), ostrel::demo::kInfo);
  EXPECT_EQ(s.At(w.x + 290, w.y + 224), ostrel::demo::kExit);
  // The mask rounds the corners off: the desktop shows there.
  EXPECT_EQ(s.At(w.x + 1, w.y + 1), kDesktop);
  EXPECT_EQ(s.At(w.x + w.w - 2, w.y + w.h - 2), kDesktop);
  EXPECT_EQ(s.At(w.x - 3, w.y + 100), kDesktop);
}

TEST_P(GuiTest, TheShapedWindowAppearsOnlyWithItsFirstFrame) {
  // The menu waits before its first picture, so the window is created well
  // before the renderer has anything to show.
  std::string menu = ReadFile(fs::path(OSTREL_DEMO_SOURCE) / "menu.asm");
  const std::size_t at = menu.find("main:\n");
  ASSERT_NE(at, std::string::npos);
  menu.insert(at + 6, "  Wait 2000\n");
  std::ofstream(root_ / "slow.asm") << menu;
  ASSERT_EQ(std::system((std::string(OSTREL_TOOL_PATH) + " asm " + (root_ / "slow.asm").string() + " -o " +
                         (root_ / "cd" / "install.dat").string())
                            .c_str()),
            0);
  StartFromDisc();
  ASSERT_TRUE(WaitFor([&] { return VisibleWindow("Ostrel Demo", false).has_value(); }))
      << ReadFile(root_ / "program.log");
  // Created, not shown: nothing of it on the screen.
  EXPECT_FALSE(VisibleWindow("Ostrel Demo").has_value());
  const Screen before = Shot();
  ASSERT_TRUE(before.valid());
  EXPECT_EQ(before.At(512, 384), kDesktop);
  EXPECT_EQ(before.At(512 - 150, 384 + 100), kDesktop);
  const Rect w = WaitForMenu();
  ASSERT_EQ(w.w, 400);
  ASSERT_EQ(w.h, 300);
  const Screen s = Shot();
  ASSERT_TRUE(s.valid());
  ExpectMenu(s, w);

  // Alt+F4 is a close request: the script ends and the window goes, and
  // the cleaner empties the temporary folder.
  Xdotool({"mousemove", std::to_string(w.x + 200), std::to_string(w.y + 150), "windowfocus", menu_, "sleep", "0.1",
           "key", "alt+F4"});
  EXPECT_TRUE(WaitFor([&] { return !VisibleWindow("Ostrel Demo", false).has_value(); }));
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(root_ / "tmp" / "install.dat"); }));
}

TEST_P(GuiTest, APressAndDragMovesTheWindowAndIsNoClickAPressAloneClicks) {
  StartFromDisc();
  const Rect w = WaitForMenu();
  ASSERT_TRUE(WaitForPixel(w.x + 200, w.y + 10, ostrel::demo::kBackground));
  ExpectMenu(Shot(), w);

  // On the background, away from the buttons (MOVE_MODE=1).
  Drag(w.x + 200, w.y + 150, 80, 50);
  Rect moved;
  ASSERT_TRUE(WaitFor([&] {
    moved = Geometry(menu_);
    return moved.x == w.x + 80 && moved.y == w.y + 50;
  })) << moved.x << "," << moved.y;
  const Screen afterDrag = Shot();
  ExpectMenu(afterDrag, moved);
  // No click reached the info button's panel.
  EXPECT_EQ(afterDrag.At(moved.x + 200, moved.y + 130), ostrel::demo::kBackground);

  // A press on the info button without moving opens the panel.
  Click(moved.x + 100, moved.y + 224);
  EXPECT_TRUE(WaitForPixel(moved.x + 200, moved.y + 130, ostrel::demo::kPanel));
  EXPECT_EQ(Geometry(menu_).x, moved.x);
}

TEST_P(GuiTest, AMessageBoxOfAWorkerThreadBlocksThatThreadAlone) {
  const fs::path out = root_ / "probe.txt";
  programs_.emplace_back(std::vector<std::string>{OSTREL_PROBE_PATH, out.string()},
                         ProgramEnvironment(DiscDrives()), root_ / "program.log");
  ASSERT_TRUE(WaitFor([&] { return Reports("box \"Probe\" shown"); })) << ReadFile(root_ / "program.log");
  ASSERT_TRUE(VisibleWindow("Probe").has_value());
  const auto ticks = [&] {
    std::istringstream lines(ReadFile(out));
    int n = 0;
    for (std::string line; std::getline(lines, line);) n += line.rfind("tick", 0) == 0;
    return n;
  };
  // The counting thread goes on while the asking thread waits.
  const int seen = ticks();
  EXPECT_TRUE(WaitFor([&] { return ticks() >= seen + 5; }));
  EXPECT_EQ(ReadFile(out).find("answer"), std::string::npos);

  const std::optional<Rect> no = Reported("button no");
  ASSERT_TRUE(no.has_value()) << ReadFile(Controls());
  Click(no->cx(), no->cy());
  EXPECT_TRUE(WaitFor([&] { return ReadFile(out).find("answer no") != std::string::npos; })) << ReadFile(out);
  EXPECT_TRUE(programs_.back().Wait(std::chrono::seconds(30)).has_value());
}

TEST_P(GuiTest, TheDocumentShowsInAWindowOfItsOwnWhileTheProgramGoesOn) {
  // CP932 text: "お読みください" and a second line.
  std::ofstream(root_ / "c" / "readme.txt", std::ios::binary)
      << "\x82\xa8\x93\xc7\x82\xdd\x82\xad\x82\xbe\x82\xb3\x82\xa2\r\nOstrel Demo\r\n";
  const fs::path out = root_ / "probe.txt";
  programs_.emplace_back(std::vector<std::string>{OSTREL_PROBE_PATH, out.string(), "document", "C:\\readme.txt"},
                         ProgramEnvironment(DiscDrives()), root_ / "program.log");
  ASSERT_TRUE(WaitFor([&] { return Reports("document \"readme.txt\" shown"); })) << ReadFile(root_ / "program.log");
  EXPECT_NE(ReadFile(out).find("document shown"), std::string::npos);
  const std::optional<std::string> viewer = VisibleWindow("readme.txt");
  ASSERT_TRUE(viewer.has_value());
  // Its text is drawn: dark glyphs on the light view, near the top left.
  const Rect place = Geometry(*viewer);
  EXPECT_TRUE(WaitFor([&] { return Shot().DarkPixels(place.x, place.y, 200, 40) > 20; }));

  const auto ticks = [&] {
    std::istringstream lines(ReadFile(out));
    int n = 0;
    for (std::string line; std::getline(lines, line);) n += line.rfind("tick", 0) == 0;
    return n;
  };
  const int seen = ticks();
  EXPECT_TRUE(WaitFor([&] { return ticks() >= seen + 5; })) << "the program stopped while the document showed";

  Xdotool({"windowfocus", "--sync", *viewer, "key", "Escape"});
  EXPECT_TRUE(WaitFor([&] { return Reports("document \"readme.txt\" closed"); }));
  const int after = ticks();
  EXPECT_TRUE(WaitFor([&] { return ticks() >= after + 3; }));
}

class DriveDialogTest : public GuiTest {
 protected:
  // The product on a hard disk (C:), its disc in the CD-ROM drive (D:).
  void StartFromHardDisk() {
    fs::copy(root_ / "cd", root_ / "c" / "game", fs::copy_options::recursive);
    programs_.emplace_back(std::vector<std::string>{(root_ / "c" / "game" / "install").string()},
                           ProgramEnvironment(DiscDrives()), root_ / "program.log");
    ASSERT_TRUE(WaitFor([&] { return VisibleWindow("StudioOstrel_Install").has_value(); }))
        << ReadFile(root_ / "program.log");
    ASSERT_TRUE(WaitFor([&] { return Reports("dialog CD_MENU shown"); }));
  }
  // Opens the list and takes entry n (0 first) with the keys.
  void Choose(int n) {
    const std::optional<Rect> list = Reported("control 5000");
    ASSERT_TRUE(list.has_value());
    Click(list->cx(), list->cy());
    std::vector<std::string> keys = {"sleep", "0.3", "key", "Home"};
    for (int i = 0; i < n; ++i) keys.insert(keys.end(), {"key", "Down"});
    keys.insert(keys.end(), {"key", "Return", "mousemove", "0", "0"});
    Xdotool(keys);
  }
  // Dark pixels in the closed list's text area: an entry is shown.
  int ListText() {
    const std::optional<Rect> list = Reported("control 5000");
    if (!list) return -1;
    return Shot().DarkPixels(list->x + 3, list->y + 3, list->w - 22, list->h - 6);
  }
};

TEST_P(DriveDialogTest, ADriveThatIsNotOpticalIsRefusedAndAnOpticalOneStartsTheMenu) {
  StartFromHardDisk();
  EXPECT_EQ(ListText(), 0);
  Choose(0);  // [-c-]: a hard disk
  // The list is filled again without a choice.
  EXPECT_TRUE(WaitFor([&] { return Reports("dialog CD_MENU") && ListText() == 0; }));
  EXPECT_EQ(ListText(), 0);
  Choose(1);  // [-d-]: the CD-ROM drive
  EXPECT_TRUE(WaitFor([&] { return ListText() > 0; }));
  const std::optional<Rect> ok = Reported("control 1");
  ASSERT_TRUE(ok.has_value());
  Click(ok->cx(), ok->cy());
  // The menu runs with the disc's companions.
  const Rect w = WaitForMenu();
  ASSERT_TRUE(WaitForPixel(w.x + 200, w.y + 10, ostrel::demo::kBackground));
  EXPECT_TRUE(Reports("dialog CD_MENU closed"));
}

TEST_P(DriveDialogTest, OkWithADriveThatIsNotOpticalEndsTheProgram) {
  StartFromHardDisk();
  Choose(2);  // [-t-]: a fixed drive
  const std::optional<Rect> ok = Reported("control 1");
  ASSERT_TRUE(ok.has_value());
  Click(ok->cx(), ok->cy());
  const std::optional<int> exit = programs_.back().Wait(std::chrono::seconds(30));
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(*exit, 0);
  EXPECT_FALSE(VisibleWindow("Ostrel Demo", false).has_value());
}

// The install and uninstall dialogs, opened by a probe program that runs
// their real handlers (or only ends them) on the GTK backend.
class DialogProbeTest : public GuiTest {
 protected:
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
  void StartProbe(const std::string& mode, const std::string& ini) {
    fs::create_directories(root_ / "disc");
    std::ofstream(root_ / "disc" / "install.ini") << ini;
    std::ofstream(root_ / "disc" / "disc.id") << "DISC1";
    const std::string drives =
        "C:=" + (root_ / "c").string() + ":fixed;D:=" + (root_ / "disc").string() + ":cdrom";
    programs_.emplace_back(std::vector<std::string>{OSTREL_DIALOG_PROBE_PATH, mode, Out().string()},
                           ProgramEnvironment(drives), root_ / "program.log");
  }
  fs::path Out() const { return root_ / "probe.txt"; }
  bool Printed(const std::string& line) {
    return WaitFor([&] { return ReadFile(Out()).find(line + "\n") != std::string::npos; });
  }
  int Dark(const Rect& r) { return Shot().DarkPixels(r.x + 2, r.y + 2, r.w - 4, r.h - 4); }
};

TEST_P(DialogProbeTest, EveryTemplateOpensWithItsControlsWhereTheDialogUnitsPutThem) {
  StartProbe("templates", "[M_install]\n");
  const std::vector<std::string> names = {"INSTMENU", "INSTMENU1", "N_MSG", "F_MSG", "C_MSG", "P_MSG", "U_INS"};
  for (const std::string& name : names) {
    const std::optional<Block> block = WaitForDialog(name);
    ASSERT_TRUE(block.has_value()) << name << "\n" << ReadFile(Controls()) << ReadFile(root_ / "program.log");
    const ostrel::platform::DialogTemplate* t = ostrel::platform::TemplateNamed(name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(block->missingGlyphs, 0) << name;
    ASSERT_GT(block->baseX, 0);
    const auto px = [&](int units) { return (units * block->baseX + 2) / 4; };
    const auto py = [&](int units) { return (units * block->baseY + 4) / 8; };
    // Every control sits where its dialog units put it, relative to OK.
    const ostrel::platform::ControlTemplate* ok = nullptr;
    for (const auto& c : t->controls) ok = c.id == 1 ? &c : ok;
    ASSERT_NE(ok, nullptr);
    const Rect okPlace = block->places.at("control 1");
    for (const auto& c : t->controls) {
      if (c.id == -1) continue;
      const auto it = block->places.find("control " + std::to_string(c.id));
      ASSERT_NE(it, block->places.end()) << name << " " << c.id;
      EXPECT_EQ(it->second.x - okPlace.x, px(c.x) - px(ok->x)) << name << " " << c.id;
      EXPECT_EQ(it->second.y - okPlace.y, py(c.y) - py(ok->y)) << name << " " << c.id;
      if (c.kind == ostrel::platform::ControlKind::ListView || c.kind == ostrel::platform::ControlKind::Edit) {
        EXPECT_EQ(it->second.w, px(c.width)) << name << " " << c.id;
        EXPECT_EQ(it->second.h, py(c.height)) << name << " " << c.id;
      }
    }
    if (name == "C_MSG") {
      // The rows lie inside the list, one below the other.
      const Rect list = block->places.at("control 1000");
      const Rect row0 = block->places.at("row 1000 0");
      const Rect row1 = block->places.at("row 1000 1");
      EXPECT_GT(row0.y, list.y);
      EXPECT_EQ(row1.y, row0.y + row0.h);
      // Painted a moment after the dialog reports its controls.
      EXPECT_TRUE(WaitFor([&] { return Dark(row0) > 0; })) << name;
    }
    if (name == "INSTMENU") {
      // Japanese text, drawn: the label of a radio button has dark pixels.
      const Rect label = block->places.at("control 1011");
      EXPECT_TRUE(WaitFor([&] { return Dark(label) > 0; })) << name;
      Tool({"/usr/bin/import", "-window", "root", (root_ / "instmenu.png").string()});
    }
    const Rect cancel = block->places.at("control 2");
    Click(cancel.cx(), cancel.cy());
    EXPECT_TRUE(Printed("ended " + name + " 2")) << ReadFile(Out());
  }
  EXPECT_TRUE(programs_.back().Wait(std::chrono::seconds(30)).has_value());
}

TEST_P(DialogProbeTest, ACustomInstallIsChosenWithRealClicks) {
  StartProbe("install",
             "[M_install]\nDISK_MARK=disc.id\nInstNo_COUNT=1\nInstNo_0=A\nINSTALL_PATH=\\Ostrel\n"
             "[A]\nGAME_NO=1\nGAME_TITLE=Game\nKOE_SIZE=500\nBGM_SIZE=300\n");
  std::optional<Block> menu = WaitForDialog("INSTMENU");
  ASSERT_TRUE(menu.has_value()) << ReadFile(root_ / "program.log");
  // The help line follows the pointer.
  const Rect help = menu->places.at("control 2000");
  const Rect browse = menu->places.at("control 1002");
  Xdotool({"mousemove", "0", "0"});
  EXPECT_TRUE(WaitFor([&] { return Dark(help) == 0; }));
  Xdotool({"mousemove", std::to_string(browse.cx()), std::to_string(browse.cy())});
  EXPECT_TRUE(WaitFor([&] { return Dark(help) > 0; }));
  Xdotool({"mousemove", "0", "0"});
  EXPECT_TRUE(WaitFor([&] { return Dark(help) == 0; }));

  // The custom kind, by a click on its radio button: OK opens its list.
  const Rect custom = menu->places.at("control 1013");
  Click(custom.x + 6, custom.cy());
  const Rect ok = menu->places.at("control 1");
  Click(ok.cx(), ok.cy());
  std::optional<Block> list = WaitForDialog("C_MSG");
  ASSERT_TRUE(list.has_value()) << ReadFile(Controls());
  // The title off, then its music on, which selects the title again.
  const Rect title = list->places.at("row 1000 0");
  const Rect music = list->places.at("row 1000 2");
  Click(title.cx(), title.cy());
  Click(music.cx(), music.cy());
  const Rect listOk = list->places.at("control 1");
  Click(listOk.cx(), listOk.cy());
  EXPECT_TRUE(Printed("result 1")) << ReadFile(Out()) << ReadFile(root_ / "program.log");
  EXPECT_TRUE(Printed("title 0 1 0 1")) << ReadFile(Out());
  EXPECT_TRUE(Reports("dialog C_MSG closed"));
  EXPECT_TRUE(Reports("dialog INSTMENU closed"));
}

std::string WindowManagerName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "WithWindowManager" : "WithoutWindowManager";
}

INSTANTIATE_TEST_SUITE_P(Display, GuiTest, ::testing::Bool(), WindowManagerName);
INSTANTIATE_TEST_SUITE_P(Display, DriveDialogTest, ::testing::Bool(), WindowManagerName);
INSTANTIATE_TEST_SUITE_P(Display, DialogProbeTest, ::testing::Bool(), WindowManagerName);

}  // namespace
