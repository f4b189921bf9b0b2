// Every header of the platform layer and the core builds in a translation
// unit that has the macros of <windows.h> in force, as a unit of the Win32
// backend will. The header names method after method as the core calls
// them (MessageBox would become MessageBoxA in one unit and stay MessageBox
// in another, silently); here each such expansion is made an error, so a
// declaration that uses one of the names does not build.
//
// GTK and GoogleTest are never built beside <windows.h>: their headers come
// in first, before the macros. Everything else (the standard library
// included) comes after them, as it would in a Win32 unit that starts with
// <windows.h>. min and max are left out: the Win32 build asks for NOMINMAX.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

// ------------------------------------------------ <windows.h>, ANSI build ---

#define MessageBox MessageBoxA
#define DeleteFile DeleteFileA
#define CopyFile CopyFileA
#define MoveFile MoveFileA
#define GetDriveType GetDriveTypeA
#define CreateFont CreateFontA
#define DrawText DrawTextA
#define LoadImageBytes LoadImageA
#define LoadBitmap LoadBitmapA
#define LoadCursor LoadCursorA
#define LoadIcon LoadIconA
#define LoadString LoadStringA
#define CreateDirectory CreateDirectoryA
#define RemoveDirectory RemoveDirectoryA
#define GetObject GetObjectA
#define CreateFile CreateFileA
#define FindFirstFile FindFirstFileA
#define FindNextFile FindNextFileA
#define GetFileAttributes GetFileAttributesA
#define SetFileAttributes SetFileAttributesA
#define GetTempPath GetTempPathA
#define GetWindowsDirectory GetWindowsDirectoryA
#define GetModuleFileName GetModuleFileNameA
#define GetCurrentDirectory GetCurrentDirectoryA
#define SetCurrentDirectory SetCurrentDirectoryA
#define GetDiskFreeSpace GetDiskFreeSpaceA
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExA
#define GetVolumeInformation GetVolumeInformationA
#define CreateWindow CreateWindowA
#define CreateWindowEx CreateWindowExA
#define DefWindowProc DefWindowProcA
#define RegisterClass RegisterClassA
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define DialogBox DialogBoxA
#define DialogBoxParam DialogBoxParamA
#define CreateDialog CreateDialogA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define FindWindow FindWindowA
#define GetClassName GetClassNameA
#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA
#define CreateEvent CreateEventA
#define CreateProcess CreateProcessA
#define GetCommandLine GetCommandLineA
#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA
#define GetUserName GetUserNameA
#define ShellExecute ShellExecuteA
#define RegCreateKeyEx RegCreateKeyExA
#define RegOpenKeyEx RegOpenKeyExA
#define RegSetValueEx RegSetValueExA
#define RegQueryValueEx RegQueryValueExA
#define RegDeleteKey RegDeleteKeyA
#define RegEnumKeyEx RegEnumKeyExA
#define RegEnumValue RegEnumValueA
#define TextOut TextOutA
#define GetTextMetrics GetTextMetricsA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define EnumFonts EnumFontsA
#define StartDoc StartDocA
#define AddJob AddJobA
#define GetJob GetJobA
#define SetJob SetJobA
#define GetProp GetPropA
#define SetProp SetPropA
#define RemoveProp RemovePropA
#define PlaySound PlaySoundA
#define GetProfileString GetProfileStringA
#define GetPrivateProfileString GetPrivateProfileStringA
#define WritePrivateProfileString WritePrivateProfileStringA
#define GetCurrentTime() GetTickCount()
#define Yield()
#define near
#define far
#define small char
#define interface struct
#define DELETE (0x00010000L)
#define ERROR 0
#define IN
#define OUT
#define OPTIONAL
#define CONST const
#define VOID void
#define TRANSPARENT 1
#define OPAQUE 2
#define CALLBACK
#define WINAPI

// Our headers must not name anything after the expansions either: each is
// made an error here (a Win32 unit would quietly rename it).
#define MessageBoxA windows_h_macro_name(
#define DeleteFileA windows_h_macro_name(
#define CopyFileA windows_h_macro_name(
#define MoveFileA windows_h_macro_name(
#define GetDriveTypeA windows_h_macro_name(
#define CreateFontA windows_h_macro_name(
#define DrawTextA windows_h_macro_name(
#define LoadImageA windows_h_macro_name(
#define LoadBitmapA windows_h_macro_name(
#define LoadCursorA windows_h_macro_name(
#define LoadIconA windows_h_macro_name(
#define LoadStringA windows_h_macro_name(
#define CreateDirectoryA windows_h_macro_name(
#define RemoveDirectoryA windows_h_macro_name(
#define GetObjectA windows_h_macro_name(
#define CreateFileA windows_h_macro_name(
#define FindFirstFileA windows_h_macro_name(
#define FindNextFileA windows_h_macro_name(
#define GetFileAttributesA windows_h_macro_name(
#define SetFileAttributesA windows_h_macro_name(
#define GetTempPathA windows_h_macro_name(
#define GetWindowsDirectoryA windows_h_macro_name(
#define GetModuleFileNameA windows_h_macro_name(
#define GetCurrentDirectoryA windows_h_macro_name(
#define SetCurrentDirectoryA windows_h_macro_name(
#define GetDiskFreeSpaceA windows_h_macro_name(
#define GetDiskFreeSpaceExA windows_h_macro_name(
#define GetVolumeInformationA windows_h_macro_name(
#define CreateWindowA windows_h_macro_name(
#define CreateWindowExA windows_h_macro_name(
#define DefWindowProcA windows_h_macro_name(
#define RegisterClassA windows_h_macro_name(
#define SendMessageA windows_h_macro_name(
#define PostMessageA windows_h_macro_name(
#define GetMessageA windows_h_macro_name(
#define PeekMessageA windows_h_macro_name(
#define DispatchMessageA windows_h_macro_name(
#define DialogBoxA windows_h_macro_name(
#define DialogBoxParamA windows_h_macro_name(
#define CreateDialogA windows_h_macro_name(
#define SetWindowTextA windows_h_macro_name(
#define GetWindowTextA windows_h_macro_name(
#define FindWindowA windows_h_macro_name(
#define GetClassNameA windows_h_macro_name(
#define CreateMutexA windows_h_macro_name(
#define OpenMutexA windows_h_macro_name(
#define CreateEventA windows_h_macro_name(
#define CreateProcessA windows_h_macro_name(
#define GetCommandLineA windows_h_macro_name(
#define GetEnvironmentVariableA windows_h_macro_name(
#define SetEnvironmentVariableA windows_h_macro_name(
#define GetUserNameA windows_h_macro_name(
#define ShellExecuteA windows_h_macro_name(
#define RegCreateKeyExA windows_h_macro_name(
#define RegOpenKeyExA windows_h_macro_name(
#define RegSetValueExA windows_h_macro_name(
#define RegQueryValueExA windows_h_macro_name(
#define RegDeleteKeyA windows_h_macro_name(
#define RegEnumKeyExA windows_h_macro_name(
#define RegEnumValueA windows_h_macro_name(
#define TextOutA windows_h_macro_name(
#define GetTextMetricsA windows_h_macro_name(
#define GetTextExtentPoint32A windows_h_macro_name(
#define EnumFontsA windows_h_macro_name(
#define StartDocA windows_h_macro_name(
#define AddJobA windows_h_macro_name(
#define GetJobA windows_h_macro_name(
#define SetJobA windows_h_macro_name(
#define GetPropA windows_h_macro_name(
#define SetPropA windows_h_macro_name(
#define RemovePropA windows_h_macro_name(
#define PlaySoundA windows_h_macro_name(
#define GetProfileStringA windows_h_macro_name(
#define GetPrivateProfileStringA windows_h_macro_name(
#define WritePrivateProfileStringA windows_h_macro_name(

// ------------------------------------------------------------ our headers ---

#include "platform_headers.h"  // every header below src/platform and src/core, made by the build

namespace ostrel::platform {
namespace {

// The calls go to the definitions in the libraries, built without the
// macros: a member renamed here would not link.
TEST(WindowsMacros, TheServicesBuildAndLinkUnderThem) {
  std::string error;
  auto store = SqliteKeyStore::Open(":memory:", error);
  ASSERT_NE(store, nullptr) << error;
  EXPECT_EQ(store->DeleteKey(KeyStore::kCurrentUser, "missing"), false);
  std::vector<DriveEntry> entries{{'C', "/nonexistent-ostrel-drive", DriveType::Fixed}};
  PosixFiles files(std::make_unique<DriveMap>(std::move(entries)), "/tmp");
  EXPECT_FALSE(files.RemoveFile("C:\\missing"));
  EXPECT_FALSE(files.Copy("C:\\a", "C:\\b", true));
  EXPECT_EQ(files.DriveTypeOf("C:"), DriveType::Fixed);
  EXPECT_TRUE(EqualsIgnoringAsciiCase("a", "A"));
}

}  // namespace
}  // namespace ostrel::platform
