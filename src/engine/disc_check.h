// The installer's own disc, checked for before an operation that needs it,
// and the product's document.
//
// EnsureDiscPresent only needs the disc-mark file to open (any disc of the
// set that carries it will do, unlike the copy's disc prompt, which reads
// the mark); while it does not, it asks for the disc and lets the user leave
// the installer instead. Once the user has chosen to leave, QuitRequested
// stays set and every later check returns at once.
//
// OpenDocument shows DOCUMENT of setup_res in the platform's own viewer
// when it has one, else in Notepad.
#pragma once

#include "core/app_state.h"
#include "platform/platform.h"

namespace ostrel::installer {

// Returns when SourceFolder\DISK_MARK opens or the user has chosen to leave
// (then the main window has been asked to close).
void EnsureDiscPresent(AppState& app, platform::Services& services);

// ResourceFolder\DOCUMENT in a read-only viewer. A document that is not
// there gets a message instead, as Notepad would say.
void OpenDocument(AppState& app, platform::Services& services);

// Starts a program the user asked for (a title, the DirectX setup, the
// document viewer) from its command line; a program that cannot be started
// gets a message naming it, and false.
bool StartProgram(AppState& app, platform::Services& services, const char* commandLine, const char* program);

}  // namespace ostrel::installer
