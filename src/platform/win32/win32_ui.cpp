/*
 * Shows message boxes, template dialogs, the folder browser and text documents, each over the
 * program's window where it has an owner. RunDialog puts a DialogRun on its stack, and
 * DialogProcedure finds it through the dialog's user data and turns window messages into
 * DialogHandler calls; the handler answers through a Win32DialogView. Text is converted between
 * CP932 and UTF-16 on the way in and out. LoopEnded sets ending_, which stops later boxes and
 * dialogs from opening, and then ends the ones already up.
 */
#include "platform/win32/win32_ui.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/codepage/wide_text.h"
#include "platform/win32/dialog_bytes.h"
#include "platform/win32/dialog_face.h"
#include "resources/dialog_template.h"

namespace ostrel::platform::win32 {

using resources::ControlKind;
using resources::ControlTemplate;
using resources::DialogTemplate;
namespace {

// The list views' two columns: the name and, narrower, the size.
constexpr int kSizeColumnWidth = 70;

// A text for a control or box: CP932 as UTF-16 (shown, so never refused).
std::wstring Shown(const char* text) { return wide::Cp932ToWideForDisplay(text != nullptr ? text : ""); }

// What the user or the system put into a control, as CP932: a character
// without a CP932 form becomes '?', which no Windows path holds, so a path
// typed with one is refused as a path rather than taken for another.
Text Taken(const wchar_t* text) {
  std::string cp932;
  // Converting one UTF-16 unit at a time confines a failure to its own character; converting the
  // whole text at once would lose all of it.
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    cp932 += wide::WideToCp932(std::wstring_view(c, 1)).value_or("?");
  }
  return Text::Cut(cp932);
}

// Posted to a dialog of ours to end it when the program ends.
constexpr UINT kEndDialogMessage = WM_APP + 20;

// Stands in for the user once the program is ending. It has to name the same button that
// MessageBoxFlags makes the default.
BoxAnswer DefaultAnswer(const BoxRequest& request) {
  switch (request.buttons) {
    case BoxButtons::Ok:
      return BoxAnswer::Ok;
    case BoxButtons::YesNo:
      return request.defaultNo ? BoxAnswer::No : BoxAnswer::Yes;
  }
  return BoxAnswer::Ok;
}

// Ends every box and dialog of this process with its default button (ours
// with 0): the threads that wait for them go on.
BOOL CALLBACK EndModalWindow(HWND hwnd, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  wchar_t name[16] = {};
  // #32770 is the window class Windows gives to dialogs and message boxes. Returning TRUE for
  // other windows keeps the enumeration going.
  if (process != GetCurrentProcessId() || GetClassNameW(hwnd, name, 16) == 0 ||
      std::wstring_view(name) != L"#32770") {
    return TRUE;
  }
  // DialogProcedure stores its DialogRun pointer here, which marks a dialog that understands
  // kEndDialogMessage.
  if (GetWindowLongPtrW(hwnd, DWLP_USER) != 0) {
    PostMessageW(hwnd, kEndDialogMessage, 0, 0);
  } else {
    // The reply holds the button id in its low word and DC_HASDEFID in its high word. A Yes/No box
    // that defaults to No yields IDNO, and the posted WM_COMMAND acts like a click on it.
    const LRESULT id = SendMessageW(hwnd, DM_GETDEFID, 0, 0);
    const WPARAM button = HIWORD(id) == DC_HASDEFID ? LOWORD(id) : IDOK;
    PostMessageW(hwnd, WM_COMMAND, button, 0);
  }
  return TRUE;
}

// The timer of a dialog's handler (SetTimer).
constexpr UINT_PTR kHandlerTimer = 1;

// The handler's access to the controls of one dialog, addressed by control id. It holds the window
// handle without owning it, so it is of use only while the dialog is up. Row numbers are checked
// against the list's current length before cells are read or written.
class Win32DialogView final : public DialogView {
 public:
  explicit Win32DialogView(HWND dialog) : dialog_(dialog) {}

  void SetItemText(int id, const char* text) override { SetDlgItemTextW(dialog_, id, Shown(text).c_str()); }
  Text GetItemText(int id) override {
    wchar_t text[Text::kSize] = {};
    GetDlgItemTextW(dialog_, id, text, Text::kSize);
    return Taken(text);
  }
  void SetCheck(int id, bool checked) override {
    CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED);
  }
  bool GetCheck(int id) override { return IsDlgButtonChecked(dialog_, id) == BST_CHECKED; }
  void ShowItem(int id, bool shown) override {
    ShowWindow(GetDlgItem(dialog_, id), shown ? SW_SHOW : SW_HIDE);
  }
  void EnableItem(int id, bool enabled) override {
    EnableWindow(GetDlgItem(dialog_, id), enabled ? TRUE : FALSE);
  }
  void ListClear(int id) override { SendDlgItemMessageW(dialog_, id, LVM_DELETEALLITEMS, 0, 0); }
  void ListSetRow(int id, int row, const char* col0, const char* col1) override {
    // A row that exists is replaced; any other goes at the end.
    if (!HasRow(id, row)) {
      LVITEMW item{};
      wchar_t none[] = L"";
      item.mask = LVIF_TEXT;
      // With three rows, a request for row 7 inserts at index 3. The index the list returns then
      // replaces the requested one, so both cells below land in the new row.
      item.iItem = Rows(id);
      item.pszText = none;
      row = static_cast<int>(
          SendDlgItemMessageW(dialog_, id, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
      if (row < 0) return;
    }
    ListSetCell(id, row, 0, col0);
    ListSetCell(id, row, 1, col1);
  }
  void ListSetCell(int id, int row, int column, const char* text) override {
    if (!HasRow(id, row)) return;
    std::wstring wide = Shown(text);
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = wide.data();
    SendDlgItemMessageW(dialog_, id, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(&cell));
  }
  Text ListCell(int id, int row, int column) override {
    if (!HasRow(id, row)) return Text();
    wchar_t text[Text::kSize] = {};
    LVITEMW cell{};
    // The row travels in wParam; the structure only needs the column, the buffer and its size.
    cell.iSubItem = column;
    cell.pszText = text;
    cell.cchTextMax = Text::kSize;
    SendDlgItemMessageW(dialog_, id, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(&cell));
    return Taken(text);
  }
  void ListSetColumn(int id, int column, const char* title, int widthPixels) override {
    std::wstring wide = Shown(title);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = wide.data();
    c.cx = widthPixels;
    SendDlgItemMessageW(dialog_, id, LVM_SETCOLUMNW, static_cast<WPARAM>(column),
                        reinterpret_cast<LPARAM>(&c));
  }
  int ListRowsPerPage(int id) override {
    return static_cast<int>(SendDlgItemMessageW(dialog_, id, LVM_GETCOUNTPERPAGE, 0, 0));
  }
  void ListDeleteRow(int id, int row) override {
    SendDlgItemMessageW(dialog_, id, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
  }
  void ComboClear(int id) override { SendDlgItemMessageW(dialog_, id, CB_RESETCONTENT, 0, 0); }
  void ComboAdd(int id, const char* entry) override {
    const std::wstring wide = Shown(entry);
    SendDlgItemMessageW(dialog_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  Text ComboSelection(int id) override {
    const LRESULT at = SendDlgItemMessageW(dialog_, id, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return Text();
    const LRESULT length = SendDlgItemMessageW(dialog_, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
    // CB_GETLBTEXT takes no buffer size, so the length is checked first. It does not count the
    // terminator, so an entry of exactly Text::kSize units would already overrun.
    if (length == CB_ERR || length >= static_cast<LRESULT>(Text::kSize)) return Text();
    wchar_t text[Text::kSize] = {};
    SendDlgItemMessageW(dialog_, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return Taken(text);
  }
  bool PointerOver(int id) override {
    const HWND control = GetDlgItem(dialog_, id);
    POINT p{};
    RECT r{};
    // The pointer and the window rectangle are both in screen coordinates, so no conversion is
    // needed. A hidden control counts as not under the pointer.
    return control != nullptr && IsWindowVisible(control) && GetCursorPos(&p) && GetWindowRect(control, &r) &&
           PtInRect(&r, p);
  }
  void CenterOver(int x, int y, int width, int height) override {
    RECT r{};
    GetWindowRect(dialog_, &r);
    // For an area at x 100 that is 640 wide and a dialog 300 wide, the left edge is 100 + (640 -
    // 300) / 2 = 270. A dialog larger than the area sticks out on both sides.
    SetWindowPos(dialog_, nullptr, x + (width - (r.right - r.left)) / 2,
                 y + (height - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetTimer(int periodMs) override {
    // Setting a timer with the same id replaces the running one, so a new period does not add a
    // second timer. Zero or less stops it.
    if (periodMs > 0) {
      ::SetTimer(dialog_, kHandlerTimer, static_cast<UINT>(periodMs), nullptr);
    } else {
      KillTimer(dialog_, kHandlerTimer);
    }
  }
  // EndDialog only marks the dialog as finished; it closes after the current message is handled,
  // so the handler can still use the view after this call.
  void End(int result) override { EndDialog(dialog_, result); }

 private:
  int Rows(int id) { return static_cast<int>(SendDlgItemMessageW(dialog_, id, LVM_GETITEMCOUNT, 0, 0)); }
  bool HasRow(int id, int row) { return row >= 0 && row < Rows(id); }

  const HWND dialog_;
};

// The state of one running dialog, kept on RunDialog's stack. That is long enough because the
// dialog is modal: the call that shows it returns only after it has ended. The view stays null
// until WM_INITDIALOG supplies the window.
struct DialogRun {
  const DialogTemplate& dialog;
  DialogHandler& handler;
  std::unique_ptr<Win32DialogView> view;
  // A handler call is under way (a box or dialog it opens runs a message
  // loop of its own, in which the timer must not call the handler again).
  bool inHandler = false;

  template <class Call>
  void Handle(Call call) {
    // Only the outermost call clears the flag. If a click arrives while a handler is waiting in a
    // nested message loop, the inner call leaves the flag set, and the timer stays blocked until
    // the first handler returns.
    const bool outer = !inHandler;
    inHandler = true;
    call(handler, *view);
    if (outer) inHandler = false;
  }
};

// The list's two columns, until the handler gives them titles and widths.
void AddListColumns(HWND list) {
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  RECT client{};
  GetClientRect(list, &client);
  // Room for a vertical scroll bar is taken off so that its appearance does not force a horizontal
  // one: a client width of 300 with a 17 pixel bar leaves 300 - 70 - 17 = 213 for the name. A very
  // narrow list gets 0 instead of a negative width.
  const int nameWidth = std::max(
      0, static_cast<int>(client.right - client.left) - kSizeColumnWidth - GetSystemMetrics(SM_CXVSCROLL));
  const int widths[] = {nameWidth, kSizeColumnWidth};
  for (int column = 0; column < 2; ++column) {
    LVCOLUMNW c{};
    c.mask = LVCF_WIDTH | LVCF_FMT;
    c.fmt = LVCFMT_LEFT;
    c.cx = widths[column];
    // The columns must be inserted here because ListSetColumn only changes columns that exist.
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
  }
}

bool IsListView(const DialogTemplate& dialog, int id) {
  for (const ControlTemplate& control : dialog.controls) {
    if (control.id == id && control.kind == ControlKind::ListView) return true;
  }
  return false;
}

// Translates the messages of one dialog into handler calls. TRUE means the message is dealt with,
// FALSE leaves it to the default dialog handling.
INT_PTR CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* run = reinterpret_cast<DialogRun*>(lParam);
    // Stored before anything else, since the calls below can send messages back to this procedure,
    // which finds the run through this value.
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    run->view = std::make_unique<Win32DialogView>(hwnd);
    // The columns come before OnInit, so the handler can title them and fill rows straight away.
    for (const ControlTemplate& control : run->dialog.controls) {
      if (control.kind == ControlKind::ListView) AddListColumns(GetDlgItem(hwnd, control.id));
    }
    run->Handle([](DialogHandler& h, DialogView& v) { h.OnInit(v); });
    return TRUE;
  }
  auto* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG; there is no run to
  // handle them with yet.
  if (run == nullptr || !run->view) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      // Buttons report clicks, drop-down lists a new selection; Return and
      // Escape come as IDOK and IDCANCEL with code 0.
      if (code == BN_CLICKED || code == CBN_SELCHANGE) {
        run->Handle([id](DialogHandler& h, DialogView& v) { h.OnCommand(v, id); });
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      const int id = static_cast<int>(header->idFrom);
      // Other control kinds can send NM_CLICK with a shorter structure, so the cast to
      // NMITEMACTIVATE is made only for a list view.
      if (header->code == NM_CLICK && IsListView(run->dialog, id)) {
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        LVHITTESTINFO hit{};
        hit.pt = click->ptAction;
        // The sub-item test finds the row under either column. A click on the empty space below
        // the rows gives -1, which is passed to the handler as it is.
        const auto row = static_cast<int>(
            SendMessageW(header->hwndFrom, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        run->Handle([id, row](DialogHandler& h, DialogView& v) { h.OnListClick(v, id, row); });
      }
      return TRUE;
    }
    // Handling the message here keeps the default processing from turning it into a Cancel
    // command. The dialog stays open unless the handler calls End.
    case WM_CLOSE:
      run->Handle([](DialogHandler& h, DialogView& v) { h.OnClose(v); });
      return TRUE;
    case WM_TIMER:
      // A tick that falls into a running handler is dropped, not saved up; the timer keeps running
      // and the next tick tries again.
      if (wParam == kHandlerTimer && !run->inHandler) {
        run->Handle([](DialogHandler& h, DialogView& v) { h.OnTimer(v); });
      }
      return TRUE;
    // The handler is not asked, so it cannot keep the dialog open when the program ends.
    case kEndDialogMessage:
      EndDialog(hwnd, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

struct BrowseStart {
  std::wstring path;
};

int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  const auto* start = reinterpret_cast<const BrowseStart*>(data);
  if (message == BFFM_INITIALIZED && !start->path.empty()) {
    // A selection can be set only once the browser reports that it is initialized. TRUE says that
    // the last argument is a path and not an item list.
    SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->path.c_str()));
  }
  return 0;
}

}  // namespace

// The face name RunDialog lays the dialog out with. wchar_t and char16_t are both 16 bits wide on
// Windows, so the units are copied one for one; a template name that cannot be converted reaches
// DialogFace as an empty string.
std::u16string LayoutFace(const DialogTemplate& dialog) {
  const std::wstring face = DialogFace(wide::Utf8ToWide(dialog.fontFace).value_or(std::wstring()));
  return std::u16string(face.begin(), face.end());
}

// The second button of a Yes/No box is No. A Yes/No warning with defaultNo therefore gives
// MB_SETFOREGROUND, MB_YESNO, MB_DEFBUTTON2 and MB_ICONWARNING.
UINT MessageBoxFlags(const BoxRequest& request) {
  UINT flags = MB_SETFOREGROUND;
  switch (request.buttons) {
    case BoxButtons::Ok:
      flags |= MB_OK;
      break;
    case BoxButtons::YesNo:
      flags |= MB_YESNO;
      if (request.defaultNo) flags |= MB_DEFBUTTON2;
      break;
  }
  switch (request.icon) {
    case BoxIcon::None:
      break;
    case BoxIcon::Warning:
      flags |= MB_ICONWARNING;
      break;
    case BoxIcon::Information:
      flags |= MB_ICONINFORMATION;
      break;
  }
  return flags;
}

// Registers the list view class. A dialog template that names an unregistered class cannot be
// created.
Win32Ui::Win32Ui(HINSTANCE instance, Win32Window& window) : instance_(instance), window_(window) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
}

void Win32Ui::LoopEnded() {
  // The flag goes up before the windows are enumerated, so that a thread released from one box
  // gets the default answer for its next one and does not open it.
  ending_.store(true);
  EnumWindows(&EndModalWindow, 0);
}

BoxAnswer Win32Ui::ShowMessageBox(const BoxRequest& request) {
  if (ending_.load()) return DefaultAnswer(request);
  const int answer = MessageBoxW(window_.Handle(), Shown(request.text).c_str(),
                                 Shown(request.caption).c_str(), MessageBoxFlags(request));
  switch (answer) {
    case IDYES:
      return BoxAnswer::Yes;
    case IDNO:
      return BoxAnswer::No;
    case IDOK:
      return BoxAnswer::Ok;
    // MessageBoxW returns 0 when it cannot show the box; that counts as Cancel too.
    default:
      return BoxAnswer::Cancel;
  }
}

int Win32Ui::RunDialog(const DialogTemplate& dialog, DialogHandler& handler) {
  if (ending_.load()) return 0;
  // Windows wants a dialog template aligned to 32 bits, which a vector of 32-bit words provides.
  // The vector and the run must both outlive the modal call below.
  const std::vector<std::uint32_t> bytes = BuildDialogBytes(dialog, LayoutFace(dialog));
  DialogRun run{dialog, handler, nullptr};
  const INT_PTR result =
      DialogBoxIndirectParamW(instance_, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), window_.Handle(),
                              &DialogProcedure, reinterpret_cast<LPARAM>(&run));
  // The value given to End, 0 when the program's end closed the dialog, or -1 when it could not be
  // created.
  return static_cast<int>(result);
}

bool Win32Ui::BrowseFolder(const char* title, Text& path) {
  // The browser is a shell object: COM on this thread for as long as it is up.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  wchar_t display[MAX_PATH] = {};
  // A path that cannot be converted becomes empty, and BrowseCallback then leaves the browser at
  // its own starting place.
  BrowseStart start{wide::Cp932ToWide(path.view()).value_or(std::wstring())};
  const std::wstring wideTitle = Shown(title);
  BROWSEINFOW info{};
  info.hwndOwner = window_.Handle();
  info.pszDisplayName = display;
  info.lpszTitle = wideTitle.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = &BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&start);
  bool chosen = false;
  // Null when the user cancels. Otherwise the item list belongs to this function, which frees it
  // below on success and failure alike.
  if (LPITEMIDLIST item = SHBrowseForFolderW(&info); item != nullptr) {
    // A folder without a CP932 form cannot be an install folder: as if no
    // folder were chosen.
    wchar_t folder[MAX_PATH] = {};
    const std::optional<std::string> cp932 =
        SHGetPathFromIDListW(item, folder) ? wide::WideToCp932(folder) : std::nullopt;
    chosen = cp932 && path.Assign(*cp932);
    CoTaskMemFree(item);
  }
  // Each successful CoInitializeEx, including one on a thread that already had COM, needs its own
  // CoUninitialize; a failed one must not be balanced.
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

// Opens the file in Notepad and returns as soon as the process has started, without waiting for it
// to close.
bool Win32Ui::ShowDocument(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  // A Windows path holds no double quote, so quoting it is enough.
  std::optional<std::wstring> wide = wide::Cp932ToWide(path);
  if (!wide) return false;
  // Built as a separate string because CreateProcessW may write into its command line. The quotes
  // keep a path with blanks together as one argument.
  std::wstring line = L"notepad.exe \"" + *wide + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  // Closing these handles does not end Notepad; it only gives up this process's references to it.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

}  // namespace ostrel::platform::win32
