/*
 * Runs one borderless top-level window whose picture comes from another thread. Create publishes
 * the handle in hwnd_ last, and calls from other threads load it and leave the window alone while
 * it is null, before Create and after WM_DESTROY. Show, restore and close requests travel as
 * messages to Dispatch, which also turns input into WindowEvents calls; pixels go from Present to
 * Paint through frame_. The constructor, Create and RunMessageLoop must share one thread, since a
 * thread receives messages only for windows it made.
 */
#include "platform/win32/win32_window.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/codepage/wide_text.h"

namespace ostrel::platform::win32 {
namespace {

constexpr wchar_t kClassName[] = L"OstrelInstallMainWindow";
// Messages of the main thread's own: show the window, restore it, and the
// quit code (posted to the thread, so it arrives also after the window is
// gone).
constexpr UINT kShowMessage = WM_APP + 1;
constexpr UINT kRestoreMessage = WM_APP + 2;
constexpr UINT kQuitMessage = WM_APP + 3;

}  // namespace

// The caller owns the result until SetWindowRgn takes it over. GDI treats the right and bottom
// edges as exclusive.
HRGN MakeRegion(const WindowRegion& region) {
  // One RGNDATA with every rectangle: a region of many 1-pixel-high runs
  // (a mask's rows) is made in one call instead of one combine a run.
  const std::size_t count = region.rects.size();
  // A 32-byte header and 16 bytes a rectangle: two rectangles need 64 bytes.
  std::vector<std::uint8_t> buffer(sizeof(RGNDATAHEADER) + count * sizeof(RECT));
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = static_cast<DWORD>(count);
  data->rdh.nRgnSize = static_cast<DWORD>(count * sizeof(RECT));
  RECT bounds{0, 0, 0, 0};
  auto* rects = reinterpret_cast<RECT*>(data->Buffer);
  for (std::size_t i = 0; i < count; ++i) {
    const RegionRect& r = region.rects[i];
    rects[i] = RECT{r.left, r.top, r.right, r.bottom};
    // The bounds start from the first rectangle, not from zeros: a lone 10,10,20,20 would
    // otherwise get bounds 0,0,20,20.
    if (i == 0) {
      bounds = rects[i];
    } else {
      bounds.left = std::min(bounds.left, rects[i].left);
      bounds.top = std::min(bounds.top, rects[i].top);
      bounds.right = std::max(bounds.right, rects[i].right);
      bounds.bottom = std::max(bounds.bottom, rects[i].bottom);
    }
  }
  data->rdh.rcBound = bounds;
  // An empty region rather than null, as Create skips SetWindowRgn on null and the full rectangle
  // would show.
  if (count == 0) return CreateRectRgn(0, 0, 0, 0);  // nothing of the window shows
  return ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
}

// The constructing thread becomes the target of PostQuit, so it must be the one that runs the
// loop. If the event cannot be made, the loop waits for messages alone and WakeLoop does nothing.
Win32Window::Win32Window(HINSTANCE instance)
    : instance_(instance),
      mainThread_(GetCurrentThreadId()),
      wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  // The message queue of the main thread exists from here on, so messages
  // posted to it before the window is made are kept.
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

Win32Window::~Win32Window() {
  // A window already closed has left null here, so it is not destroyed twice. DestroyWindow still
  // sends WM_DESTROY, which calls OnDestroy, so the events object must outlive this one.
  const HWND hwnd = hwnd_.exchange(nullptr);
  if (hwnd != nullptr) DestroyWindow(hwnd);
  // Only images loaded from a file are owned; the system's shared cursor and icon must not be
  // destroyed.
  if (cursorOwned_) DestroyCursor(cursor_);
  if (iconOwned_) DestroyIcon(icon_);
  if (wake_ != nullptr) CloseHandle(wake_);
}

bool Win32Window::Create(const WindowSpec& spec, WindowEvents& events) {
  // Set before CreateWindowExW, which already sends messages to Dispatch while it runs.
  events_ = &events;
  if (!spec.cursorFile.empty()) {
    // A name that cannot be converted becomes an empty path, the load fails and the system cursor
    // steps in; a bad cursor or icon file never fails Create.
    const std::wstring file = wide::Cp932ToWide(spec.cursorFile.view()).value_or(std::wstring());
    cursor_ = static_cast<HCURSOR>(
        LoadImageW(nullptr, file.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    cursorOwned_ = cursor_ != nullptr;
  }
  if (cursor_ == nullptr) cursor_ = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  if (!spec.iconFile.empty()) {
    const std::wstring file = wide::Cp932ToWide(spec.iconFile.view()).value_or(std::wstring());
    icon_ = static_cast<HICON>(
        LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    iconOwned_ = icon_ != nullptr;
  }
  if (icon_ == nullptr) icon_ = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Win32Window::Procedure;
  wc.hInstance = instance_;
  wc.hCursor = cursor_;
  wc.hIcon = icon_;
  wc.hIconSm = icon_;
  wc.lpszClassName = kClassName;
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  const std::wstring title = wide::Cp932ToWideForDisplay(spec.title.view());
  const HWND hwnd =
      CreateWindowExW(0, kClassName, title.c_str(), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, spec.x, spec.y,
                      spec.width, spec.height, nullptr, nullptr, instance_, this);
  if (hwnd == nullptr) return false;
  // The class is registered once a process: the cursor and the icon are
  // this window's own.
  SetClassLongPtrW(hwnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor_));
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  if (spec.region) {
    // The window owns the region from here on.
    if (const HRGN region = MakeRegion(*spec.region); region != nullptr) SetWindowRgn(hwnd, region, FALSE);
  }
  // Stored last, so a thread that sees the handle finds the icons and the region in place.
  hwnd_.store(hwnd);
  return true;
}

void Win32Window::ScreenSize(int& width, int& height) {
  width = GetSystemMetrics(SM_CXSCREEN);
  height = GetSystemMetrics(SM_CYSCREEN);
}

// Returns the code of WM_QUIT or PostQuit, or 0 once appRunning is cleared. Clearing the flag does
// not end the sleep by itself; WakeLoop must follow it.
int Win32Window::RunMessageLoop(const std::atomic<std::uint8_t>& appRunning) {
  MSG msg;
  while (appRunning.load() != 0) {
    // Asleep until a message or WakeLoop; messages already queued are taken
    // first, as the wait only sees those that come after the last look.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
      // A thread message has no window, so DispatchMessageW would drop it; it is caught here.
      if (msg.hwnd == nullptr && msg.message == kQuitMessage) return static_cast<int>(msg.wParam);
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (appRunning.load() == 0) return 0;
    }
    // A WakeLoop between this check and the wait is not lost: the event stays signalled until a
    // wait consumes it.
    if (appRunning.load() == 0) break;
    MsgWaitForMultipleObjectsEx(wake_ != nullptr ? 1 : 0, &wake_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return 0;
}

void Win32Window::WakeLoop() {
  if (wake_ != nullptr) SetEvent(wake_);
}

// The code travels in wParam and keeps its sign: -1 is widened here and cast back to -1 in the
// loop.
void Win32Window::PostQuit(int exitCode) {
  PostThreadMessageW(mainThread_, kQuitMessage, static_cast<WPARAM>(exitCode), 0);
}

// From another thread this blocks until OnClose has returned, so the caller must not hold a lock
// that OnClose needs.
void Win32Window::SendClose() {
  if (const HWND hwnd = hwnd_.load(); hwnd != nullptr) SendMessageW(hwnd, WM_CLOSE, 0, 0);
}

void Win32Window::PostClose() {
  if (const HWND hwnd = hwnd_.load(); hwnd != nullptr) PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

void Win32Window::Restore() {
  if (const HWND hwnd = hwnd_.load(); hwnd != nullptr) PostMessageW(hwnd, kRestoreMessage, 0, 0);
}

void Win32Window::Show() {
  if (const HWND hwnd = hwnd_.load(); hwnd != nullptr) PostMessageW(hwnd, kShowMessage, 0, 0);
}

void Win32Window::Present(const FrameView& frame) {
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 3)
    return;
  const std::size_t row = static_cast<std::size_t>(frame.width) * 3;
  // Rounds the row up to the DWORD boundary a DIB needs: 5 pixels are 15 bytes, padded to 16.
  const std::size_t padded = (row + 3) & ~std::size_t{3};
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    frame_.resize(padded * static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y) {
      std::memcpy(frame_.data() + static_cast<std::size_t>(y) * padded,
                  frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride), row);
    }
    frameWidth_ = frame.width;
    frameHeight_ = frame.height;
  }
  // Frames presented before the next WM_PAINT merge into one paint, which shows the latest.
  if (const HWND hwnd = hwnd_.load(); hwnd != nullptr) InvalidateRect(hwnd, nullptr, FALSE);
}

// On false, x and y keep their old values. Outside the window the position can be negative or
// beyond its size.
bool Win32Window::CursorClientPos(int& x, int& y) {
  const HWND hwnd = hwnd_.load();
  POINT p{};
  if (hwnd == nullptr || !GetCursorPos(&p) || !ScreenToClient(hwnd, &p)) return false;
  x = p.x;
  y = p.y;
  return true;
}

void Win32Window::BeginDrag() {
  const HWND hwnd = hwnd_.load();
  if (hwnd == nullptr) return;
  // The press as the caption's, at the pointer's screen position, where
  // the system's move loop starts from.
  POINT p{};
  GetCursorPos(&p);
  ReleaseCapture();
  // Dispatch has no case for this message, so DefWindowProcW runs the move loop, and the call
  // returns only when that loop is over.
  SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
}

void Win32Window::Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  // BeginPaint is called even without a frame, because it validates the window; otherwise WM_PAINT
  // would keep coming.
  const HDC dc = BeginPaint(hwnd, &ps);
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    if (!frame_.empty()) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = frameWidth_;
      info.bmiHeader.biHeight = frameHeight_;  // positive: bottom-up
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 24;
      info.bmiHeader.biCompression = BI_RGB;
      SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(frameWidth_), static_cast<DWORD>(frameHeight_), 0, 0, 0,
                        static_cast<UINT>(frameHeight_), frame_.data(), &info, DIB_RGB_COLORS);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK Win32Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer given to CreateWindowExW arrives with this message; the few messages sent before
  // it find null and get the default handling.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Dispatch(hwnd, message, wParam, lParam);
}

LRESULT Win32Window::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the frame covers the whole window
    case WM_LBUTTONDOWN:
      if (events_ != nullptr) events_->OnPress();
      return 0;
    case WM_MOUSEMOVE:
      // A leave request is good for one WM_MOUSELEAVE, so the first move after each leave asks
      // again.
      if (!trackingLeave_) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        trackingLeave_ = TrackMouseEvent(&track) != 0;
      }
      if (events_ != nullptr) events_->OnPointerMove();
      return 0;
    case WM_MOUSELEAVE:
      trackingLeave_ = false;
      if (events_ != nullptr) events_->OnPointerMove();
      return 0;
    case WM_MOVE:
      if (events_ != nullptr) {
        // The casts keep the sign on a monitor left of the primary one: 0xFFF6 is -10, not 65526.
        events_->OnMove(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      }
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(cursor_);
        return TRUE;
      }
      break;
    case WM_CLOSE:
      if (events_ == nullptr || events_->OnClose()) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Cleared before the callback, so OnDestroy already sees no window. The loop goes on until
      // appRunning is cleared or a quit code arrives.
      hwnd_.store(nullptr);
      if (events_ != nullptr) events_->OnDestroy();
      return 0;
    case kShowMessage:
      ShowWindow(hwnd, SW_SHOWNORMAL);
      UpdateWindow(hwnd);
      return 0;
    case kRestoreMessage:
      ShowWindow(hwnd, SW_RESTORE);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace ostrel::platform::win32
