// The platform interface: the narrow services the core asks the system for.
//
// The core decides, a backend carries out. Every service is small enough to
// fake in a test; the App hands them to the core by reference. Paths cross
// this interface in drive form ("D:\setup_res\a.bmp") as CP932 bytes, exactly
// as the product's files hold them; a backend maps them to host paths.
// No system header is included here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace ostrel::resources {
struct DialogTemplate;
}

namespace ostrel::platform {

// ---------------------------------------------------------------- files ---

enum class DriveType { Unknown, NoRootDir, Removable, Fixed, Remote, CdRom, RamDisk };

enum class OpenMode {
  Read,          // existing file, shared reading
  CreateAlways,  // create or truncate, for writing
  Append,        // open or create, writes go to the end
  ReadWrite,     // open or create, for reading and writing from the start
  Replace,       // as CreateAlways, a read-only file included (made writable first)
};

enum class SeekOrigin { Start, End };

// One open file; closed when destroyed.
class File {
 public:
  virtual ~File() = default;
  // Bytes read or written, or -1 on an error.
  virtual std::int64_t Read(void* buffer, std::size_t size) = 0;
  virtual std::int64_t Write(const void* buffer, std::size_t size) = 0;
  virtual std::int64_t Size() = 0;
  // Moves the position offset bytes from the start or the end; false on an
  // error (an Append file always writes at its end).
  virtual bool Seek(std::int64_t offset, SeekOrigin origin) = 0;
  // Copies up to size bytes from source's position to this file's, as a
  // read into buffer (of at least size bytes) and a write of what was read
  // would; a backend may move the bytes without the buffer. Bytes written,
  // 0 at the end of source, or -1 on an error.
  virtual std::int64_t CopyFrom(File& source, void* buffer, std::size_t size) = 0;
  // The file's permissions where the system keeps them as bits (the mode
  // on Linux), else 0, as also when they cannot be read; and the same set on
  // another file, with its owner's write permission added, as a copy gets
  // them (a program copied chunk by chunk stays a program). A system without
  // such bits ignores them.
  virtual std::uint32_t Permissions() = 0;
  virtual bool SetPermissions(std::uint32_t permissions) = 0;
};

struct FileAttributes {
  bool folder = false;
  bool readOnly = false;
  std::uint64_t size = 0;
};

struct FolderEntry {
  Text name;  // CP932, as the system would list it
  bool folder = false;
  std::uint64_t size = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  virtual std::unique_ptr<File> Open(const char* path, OpenMode mode) = 0;
  // The whole file, or false when it cannot be opened or read.
  virtual bool ReadAll(const char* path, std::vector<std::uint8_t>& out) = 0;
  virtual std::optional<FileAttributes> Attributes(const char* path) = 0;
  // The entries of a folder, without "." and "..".
  virtual bool List(const char* folder, std::vector<FolderEntry>& out) = 0;
  virtual bool CreateFolder(const char* path) = 0;
  virtual bool RemoveFile(const char* path) = 0;
  virtual bool RemoveFolder(const char* path) = 0;
  virtual bool Copy(const char* from, const char* to, bool failIfExists) = 0;
  // Sets a file's attributes to normal: it is no longer read-only.
  virtual bool ClearReadOnly(const char* path) = 0;
  // Gives file `from` the name `to`, replacing a file of that name in one
  // step: a reader finds the old file or the new one, never none.
  virtual bool Rename(const char* from, const char* to) = 0;
  // root is a drive such as "D:" or "D:\".
  virtual DriveType DriveTypeOf(const char* root) = 0;
  virtual std::optional<std::uint64_t> FreeBytes(const char* path) = 0;
  virtual Text TempFolder() = 0;     // without a trailing backslash
  virtual Text WindowsFolder() = 0;  // without a trailing backslash
  // The host path a drive-form path stands for (UTF-8), for tools and
  // diagnostics; none when no drive maps it.
  virtual std::optional<std::string> HostPath(const char* path) = 0;
  // The drive-form path of a host path (UTF-8), or none outside every drive.
  virtual std::optional<Text> DrivePath(const std::string& hostPath) = 0;
  // Why the last call of this thread that failed did, in a few words for
  // the log: "disk full", "access denied", "read error", else the system's
  // own; empty when the system does not say. Asked right after that call.
  virtual std::string LastFailure() { return {}; }
  // Where the platform holds several discs for one drive (a disc changer),
  // puts into the drive of markPath the first disc whose file markPath
  // begins with discName (any disc that has the file, for an empty name).
  // True when the drive holds such a disc now; false, leaving the drive as
  // it was, when no disc does or there is no changer.
  virtual bool InsertDisc(const char* /*markPath*/, std::string_view /*discName*/) { return false; }
};

// ------------------------------------------------------------ key store ---

// A registry-like store: keys in a tree below roots, each with named values.
// Key names compare without regard to case. Handles are small numbers; 0 is
// no key.
class KeyStore {
 public:
  using Handle = std::uint32_t;
  static constexpr Handle kNone = 0;
  static constexpr Handle kCurrentUser = 1;  // always open

  enum class ValueType : std::uint32_t { String = 1, Binary = 3, Dword = 4 };

  // What the store had to do to keep the record of what is installed:
  // nothing, put its last good copy in place of a damaged store, or begin
  // anew for want of a good copy.
  enum class Recovery { None, Restored, Lost };

  virtual ~KeyStore() = default;
  // The last repair the user has not been told of, once: the process that
  // shows the menu tells, whichever process of the start repaired.
  virtual Recovery TakeRecovery() { return Recovery::None; }
  // Opens subPath below parent, creating every missing key on the way; an
  // empty subPath opens parent itself. kNone on failure.
  virtual Handle CreateKey(Handle parent, const char* subPath) = 0;
  virtual void CloseKey(Handle key) = 0;
  virtual bool SetValue(Handle key, const char* name, ValueType type, const void* data, std::size_t size) = 0;
  // Reads a value of at most capacity bytes; false when it is missing or
  // larger. size receives the stored size.
  virtual bool QueryValue(Handle key, const char* name, ValueType& type, void* data, std::size_t capacity,
                          std::size_t& size) = 0;
  // Deletes subPath below parent with its values; refused while it has
  // sub-keys of its own.
  virtual bool DeleteKey(Handle parent, const char* subPath) = 0;
  // The name of sub-key index (0 first), or false when there is none.
  virtual bool EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) = 0;
};

// ---------------------------------------------------------------- clock ---

class Clock {
 public:
  using TimerId = std::uint32_t;  // 0: none

  virtual ~Clock() = default;
  virtual void SleepMs(std::uint32_t ms) = 0;
  // The copy worker's pause before it opens a file, which lets the menu's
  // threads run: a 1 ms sleep where one processor is shared by all of them;
  // a backend that knows of more gives the processor away without sleeping.
  virtual void YieldToOthers() { SleepMs(1); }
  virtual std::uint64_t NowMs() = 0;
  // The finest period a periodic timer can have.
  virtual std::uint32_t MinPeriodMs() = 0;
  // Calls onTick every periodMs on the timer thread, at absolute deadlines
  // (no drift). onTick must be short. 0 when no timer can be made.
  virtual TimerId StartPeriodic(std::uint32_t periodMs, std::function<void()> onTick) = 0;
  // When it returns, onTick of that timer is not running and never runs again.
  virtual void StopPeriodic(TimerId id) = 0;
};

// --------------------------------------------------------------- window ---

// A 24-bit bottom-up BGR frame with rows of `stride` bytes.
struct FrameView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// A window region: the union of rectangles in client coordinates.
struct RegionRect {
  int left, top, right, bottom;
};
struct WindowRegion {
  std::vector<RegionRect> rects;
};

struct WindowSpec {
  Text title;                                   // CP932
  int x = 0, y = 0, width = 640, height = 480;  // screen position and client size
  std::optional<WindowRegion> region;           // none: rectangular
  Path cursorFile;                              // drive form; empty: the default cursor
  Path iconFile;                                // drive form; empty: the default icon
};

// The core's main-window procedure. A backend calls it on the thread that
// runs its message loop (the main thread), one event at a time.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // A left-button press on the window (WM_LBUTTONDOWN).
  virtual void OnPress() = 0;
  // The pointer moved over the window or left it (WM_MOUSEMOVE,
  // WM_MOUSELEAVE): CursorClientPos may tell something new.
  virtual void OnPointerMove() = 0;
  // The window moved to a new screen position (WM_MOVE).
  virtual void OnMove(int x, int y) = 0;
  // A close request (WM_CLOSE): true lets the backend destroy the window.
  virtual bool OnClose() = 0;
  // The window is being destroyed (WM_DESTROY).
  virtual void OnDestroy() = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  // Creates the main window hidden; events go to `events` from then on.
  virtual bool Create(const WindowSpec& spec, WindowEvents& events) = 0;
  virtual void ScreenSize(int& width, int& height) = 0;
  // Runs the message loop until PostQuit (its code is returned) or until
  // appRunning turns 0 (0 is returned). The loop sleeps while nothing comes
  // in: whoever clears appRunning calls WakeLoop afterwards.
  virtual int RunMessageLoop(const std::atomic<std::uint8_t>& appRunning) = 0;
  // Makes the message loop look at appRunning now; from any thread.
  virtual void WakeLoop() = 0;
  virtual void PostQuit(int exitCode) = 0;
  // A close request to the main window (WM_CLOSE): SendClose returns after the
  // window procedure has handled it, PostClose queues it.
  virtual void SendClose() = 0;
  virtual void PostClose() = 0;
  // Shows the window in its normal state (restores it when minimised).
  virtual void Restore() = 0;
  virtual void Show() = 0;
  // Hands a finished frame over; the pixels are copied before it returns.
  // The backend repaints from the last frame it was given.
  virtual void Present(const FrameView& frame) = 0;
  // The pointer in client coordinates of the main window, readable from any
  // thread at any moment; false when the window cannot tell. Every change
  // is reported to the window procedure (OnPointerMove).
  virtual bool CursorClientPos(int& x, int& y) = 0;
  // Lets the system drag the window with the pointer until the button is
  // released (WM_NCLBUTTONDOWN on the caption).
  virtual void BeginDrag() = 0;
  // Ends a window drag that a press may have begun (a click on a region is
  // not a drag).
  virtual void EndDrag() = 0;
};

// ---------------------------------------------------------------- notes ---

// What the menu shows, in words: a layer just drawn with a text (CP932) or
// a number. A backend that reports what the menu shows (the headless
// transcript) writes it down; a backend with a screen has nothing to do,
// the pixels show it (NoNotes).
class LayerNotes {
 public:
  virtual ~LayerNotes() = default;
  virtual void NoteLayerText(int layer, const char* text) = 0;
  virtual void NoteLayerNumber(int layer, std::uint32_t value) = 0;
};

class NoNotes final : public LayerNotes {
 public:
  void NoteLayerText(int, const char*) override {}
  void NoteLayerNumber(int, std::uint32_t) override {}
};

// ---------------------------------------------------------------- fonts ---

// A font made by Fonts::MakeFont. Only the service that made it draws with it.
class Font {
 public:
  virtual ~Font() = default;
};

// A 24-bit bottom-up BGR picture to draw into, rows of `stride` bytes.
struct PixelTarget {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Text drawn as white glyphs on black, for the core to turn into a coverage
// plane. What it asks for is what CreateFontIndirectA and DrawTextA do.
class Fonts {
 public:
  virtual ~Fonts() = default;
  // A font of a logical height as Windows takes it (negative: the em size in
  // pixels; positive: the cell height, ascent plus descent; 0: the default
  // size), a weight (600 and above bold) and a face name (CP932, at most 31
  // bytes). None when it cannot be made.
  virtual std::unique_ptr<Font> MakeFont(std::int32_t height, std::int32_t weight, const char* face) = 0;
  // Fills the whole target black and draws text (CP932) on it in white,
  // anti-aliased in grays, as DrawTextA with DT_WORDBREAK | DT_NOCLIP does:
  // lines start at box's left and top and follow each other at the font's
  // cell height; they break at "\r\n" and "\n", and to fit box's width at
  // word boundaries or between Japanese characters as the line-breaking
  // rules allow (a word wider than the box stays whole); "&" marks the next
  // character as underlined and "&&" stands for "&". Nothing is clipped to
  // box, only to the target (box is in its top-down pixel coordinates).
  // font null: the default font.
  virtual void DrawWrapped(const PixelTarget& target, const Font* font, const RegionRect& box,
                           std::string_view text) = 0;
};

// ------------------------------------------------------------------- ui ---

enum class BoxIcon { None, Warning, Information };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No, Cancel };

struct BoxRequest {
  const char* text = "";     // CP932
  const char* caption = "";  // CP932
  BoxIcon icon = BoxIcon::Warning;
  BoxButtons buttons = BoxButtons::Ok;
  bool defaultNo = false;
};

// A dialog is logic plus a view: the core's handler talks to a DialogView
// that a backend builds from the dialog's template (resources::DialogTemplate).

class DialogView {
 public:
  virtual ~DialogView() = default;
  virtual void SetItemText(int id, const char* text) = 0;  // CP932
  virtual Text GetItemText(int id) = 0;
  virtual void SetCheck(int id, bool checked) = 0;  // radio buttons and check boxes
  virtual bool GetCheck(int id) = 0;
  virtual void ShowItem(int id, bool shown) = 0;
  virtual void EnableItem(int id, bool enabled) = 0;
  // Report list views with two columns. A row that exists is replaced, any
  // other row number inserts at the end.
  virtual void ListClear(int id) = 0;
  virtual void ListSetRow(int id, int row, const char* col0, const char* col1) = 0;
  virtual void ListDeleteRow(int id, int row) = 0;
  // The text of one cell of an existing row; other rows are left alone.
  virtual void ListSetCell(int id, int row, int column, const char* text) = 0;
  virtual Text ListCell(int id, int row, int column) = 0;
  // Gives column 0 or 1 its header and its width in pixels.
  virtual void ListSetColumn(int id, int column, const char* title, int widthPixels) = 0;
  // How many rows the list shows at once.
  virtual int ListRowsPerPage(int id) = 0;
  // Drop-down lists.
  virtual void ComboClear(int id) = 0;
  virtual void ComboAdd(int id, const char* entry) = 0;
  virtual Text ComboSelection(int id) = 0;  // empty: nothing selected
  // Whether the pointer is over control id (a hidden or missing control: no).
  virtual bool PointerOver(int id) = 0;
  // Moves the dialog so that its centre is that of a screen rectangle.
  virtual void CenterOver(int x, int y, int width, int height) = 0;
  // Calls the handler's OnTimer every periodMs on the dialog's thread
  // whenever the dialog is waiting for the user (not while a handler call,
  // and so a nested box or dialog, is under way); 0 stops it.
  virtual void SetTimer(int periodMs) = 0;
  // Ends the modal dialog with a result.
  virtual void End(int result) = 0;
};

class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  virtual void OnInit(DialogView& view) = 0;
  // A push button, radio button, check box or drop-down list changed (WM_COMMAND).
  virtual void OnCommand(DialogView& view, int id) = 0;
  // A click on row `row` of list view `id` (-1: below the last row).
  virtual void OnListClick(DialogView& view, int id, int row) = 0;
  // The close box (WM_CLOSE).
  virtual void OnClose(DialogView& view) = 0;
  // The timer the handler started with SetTimer (WM_TIMER); a dialog
  // without one never gets it.
  virtual void OnTimer(DialogView&) {}
};

class Ui {
 public:
  virtual ~Ui() = default;
  // A message box owned by the main window; blocks the calling thread alone.
  virtual BoxAnswer ShowMessageBox(const BoxRequest& request) = 0;
  // Runs a modal dialog for the calling thread; returns the result its
  // handler ended it with.
  virtual int RunDialog(const resources::DialogTemplate& dialog, DialogHandler& handler) = 0;
  // A folder browser; false when cancelled. path is in drive form.
  virtual bool BrowseFolder(const char* title, Text& path) = 0;
  // Shows a text document (drive form, CP932 text) in a read-only viewer
  // that the user closes; returns without waiting for that. False when it
  // cannot be shown (a backend without a viewer says so here).
  virtual bool ShowDocument(const char* path) = 0;
};

// ------------------------------------------------------------ processes ---

// A handle of a named mutex: the mutex exists, and is held against every
// other process, for as long as some handle of it is open (here or in a
// process it was handed over to).
class NamedMutex {
 public:
  virtual ~NamedMutex() = default;  // closes the handle
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts a command line (drive form, Windows quoting rules) in a working
  // folder (drive form; empty: the current one), without waiting for it.
  // handOver, when not null, is a mutex of this process that the new process
  // takes over: the new process holds it from its start, without a moment
  // in which the mutex is free, and its AcquireMutex of the same name
  // returns that handle. False when the program cannot be started.
  virtual bool Start(const char* commandLine, const char* workingFolder, const NamedMutex* handOver) = 0;
  // Creates the named mutex and holds it; none when some other handle of it
  // is open (in this process or another). An empty name is an unnamed mutex:
  // always made, never in anyone's way.
  virtual std::unique_ptr<NamedMutex> AcquireMutex(const char* name) = 0;
  // Whether some handle of the named mutex is open.
  virtual bool MutexExists(const char* name) = 0;
  // The running executable in drive form (the program copies itself to the
  // temporary folder); none when no drive shows it.
  virtual std::optional<Text> ExecutablePath() = 0;
};

// -------------------------------------------------------------- directx ---

class DirectX {
 public:
  virtual ~DirectX() = default;
  // The installed DirectX level: 0x500, 0x300, 0x200, 0x100 or 0.
  virtual std::uint32_t Level() = 0;
};

// ------------------------------------------------------------------ log ---

// Diagnostics for developers and product makers: why something failed (a
// truncated picture rather than a missing one), and, when asked for, a trace
// of the executed opcodes. Off by default; the core asks Enabled() before it
// formats anything, so a log that is off costs one call.
class Log {
 public:
  virtual ~Log() = default;
  virtual bool Enabled() const = 0;
  // Whether each executed opcode is to be logged too.
  virtual bool Tracing() const = 0;
  // One line (CP932 or ASCII, without a line break), written whole.
  virtual void Write(const char* line) = 0;
};

// The services one run of the program uses. The backend owns them.
struct Services {
  Files& files;
  KeyStore& keys;
  Clock& clock;
  Window& window;
  Ui& ui;
  Processes& processes;
  DirectX& directx;
  Log& log;
  Fonts& fonts;
  LayerNotes& notes;
};

}  // namespace ostrel::platform
