// The main window on the Win32 API: its shape, its cursor and icon from the
// product's files, the close handshake and the message loop's ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_window.h"
#include "win32/helpers.h"

namespace ostrel::platform::win32 {
namespace {

class RecordingEvents final : public WindowEvents {
 public:
  void OnPress() override { ++presses; }
  void OnPointerMove() override {}
  void OnMove(int, int) override {}
  bool OnClose() override {
    ++closes;
    return allowClose;
  }
  void OnDestroy() override { ++destroys; }

  std::atomic<bool> allowClose{false};
  std::atomic<int> presses{0}, closes{0}, destroys{0};
};

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A 32 x 32 icon (type 1) or cursor (type 2, hot spot 3, 4) of one
// 24-bit image, as the product's setup_res carries them.
std::string WriteIconFile(const std::string& path, std::uint16_t type) {
  std::vector<std::uint8_t> image;
  Put32(image, 40);
  Put32(image, 32);
  Put32(image, 64);  // the colour bits and the mask
  Put16(image, 1);
  Put16(image, 24);
  for (int i = 0; i < 6; ++i) Put32(image, 0);
  image.insert(image.end(), 32 * 32 * 3, 0x80);  // colours
  image.insert(image.end(), 32 * 4, 0x00);       // mask: every pixel shows
  std::vector<std::uint8_t> file;
  Put16(file, 0);
  Put16(file, type);
  Put16(file, 1);
  file.push_back(32);
  file.push_back(32);
  file.push_back(0);
  file.push_back(0);
  Put16(file, type == 2 ? 3 : 1);   // hot spot x, or planes
  Put16(file, type == 2 ? 4 : 24);  // hot spot y, or bits
  Put32(file, static_cast<std::uint32_t>(image.size()));
  Put32(file, 22);
  file.insert(file.end(), image.begin(), image.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wine makes windows only on a display (./run test gives the Windows
    // tests one).
    if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "no display";
  }
  WindowSpec Spec() {
    WindowSpec spec;
    spec.title = Text::Cut(test::UniqueName("OstrelWindowTest"));
    spec.x = 10;
    spec.y = 20;
    spec.width = 100;
    spec.height = 80;
    return spec;
  }

  Win32Window window_{GetModuleHandleA(nullptr)};
  RecordingEvents events_;
};

TEST_F(Win32WindowTest, TheRegionCutsTheWindowAndTheFilesGiveCursorAndIcon) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string base = std::string(temp) + test::UniqueName("ostrel-window");
  WindowSpec spec = Spec();
  // Two rectangles: the top band, and a square below its left end.
  spec.region = WindowRegion{{{0, 0, 100, 20}, {0, 20, 30, 50}}};
  spec.cursorFile = Text::Cut(WriteIconFile(base + ".cur", 2));
  spec.iconFile = Text::Cut(WriteIconFile(base + ".ico", 1));
  ASSERT_TRUE(window_.Create(spec, events_));
  const HWND hwnd = window_.Handle();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_FALSE(IsWindowVisible(hwnd));  // hidden until the first frame

  const HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(hwnd, region), ERROR);
  const struct {
    int x, y;
    bool inside;
  } points[] = {{0, 0, true},    {99, 19, true},  {100, 0, false}, {29, 49, true},
                {30, 20, false}, {29, 50, false}, {50, 40, false}};
  for (const auto& p : points) EXPECT_EQ(PtInRegion(region, p.x, p.y) != 0, p.inside) << p.x << "," << p.y;
  DeleteObject(region);

  const auto cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(hwnd, GCLP_HCURSOR));
  const auto icon = reinterpret_cast<HICON>(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0));
  EXPECT_NE(cursor, LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  EXPECT_NE(icon, LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION)));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_EQ(info.xHotspot, 3u);
  EXPECT_EQ(info.yHotspot, 4u);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  DeleteFileA((base + ".cur").c_str());
  DeleteFileA((base + ".ico").c_str());
}

TEST_F(Win32WindowTest, ACloseIsAskedForAndTheLoopEndsWithTheQuitCode) {
  ASSERT_TRUE(window_.Create(Spec(), events_));
  std::atomic<std::uint8_t> running{1};
  // A refused close leaves the window; an allowed one destroys it, and the
  // quit a thread posts ends the loop with its code.
  std::thread other([&] {
    window_.SendClose();  // returns once the procedure has answered
    events_.allowClose = true;
    window_.SendClose();
    window_.PostQuit(7);
  });
  EXPECT_EQ(window_.RunMessageLoop(running), 7);
  other.join();
  EXPECT_EQ(events_.closes.load(), 2);
  EXPECT_EQ(events_.destroys.load(), 1);
  EXPECT_EQ(window_.Handle(), nullptr);
}

TEST_F(Win32WindowTest, TheLoopEndsWhenTheProgramStopsRunning) {
  ASSERT_TRUE(window_.Create(Spec(), events_));
  std::atomic<std::uint8_t> running{1};
  std::thread other([&] {
    running.store(0);
    window_.WakeLoop();
  });
  EXPECT_EQ(window_.RunMessageLoop(running), 0);
  other.join();
}

}  // namespace
}  // namespace ostrel::platform::win32
