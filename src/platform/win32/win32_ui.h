// Message boxes, modal dialogs, the folder browser and the document viewer
// of the Windows build.
//
// Each runs on the calling thread, as the system's own modal loops do, so a
// box of a worker thread blocks that thread alone; the main window is the
// owner once it exists. Dialogs are DLGTEMPLATEs built in memory from the
// template data (dialog_bytes.h) and run with DialogBoxIndirectParamW; the
// handler talks to a view over the dialog's controls, which takes and gives
// CP932 and sends the W messages with the texts converted with code page
// 932, as boxes, the folder browser and the viewer's start do. The document opens in Notepad with the
// quoted path.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/platform.h"
#include "resources/dialog_template.h"
#include "platform/win32/win32_window.h"

namespace ostrel::platform::win32 {

class Win32Ui final : public Ui {
 public:
  // Registers the common controls (list views) once.
  Win32Ui(HINSTANCE instance, Win32Window& window);

  BoxAnswer ShowMessageBox(const BoxRequest& request) override;
  int RunDialog(const resources::DialogTemplate& dialog, DialogHandler& handler) override;
  bool BrowseFolder(const char* title, Text& path) override;
  bool ShowDocument(const char* path) override;

  // The message loop is over: boxes and dialogs still up end with their
  // default button, and later ones at once, so the threads that wait for
  // them can be stopped.
  void LoopEnded();

 private:
  const HINSTANCE instance_;
  Win32Window& window_;
  std::atomic<bool> ending_{false};
};

// The face a dialog is laid out in on this system (dialog_face.h).
std::u16string LayoutFace(const resources::DialogTemplate& dialog);

// The flags of MessageBoxW for a request.
UINT MessageBoxFlags(const BoxRequest& request);

}  // namespace ostrel::platform::win32
