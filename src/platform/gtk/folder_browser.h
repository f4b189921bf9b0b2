// The folder browser of the GTK backend (the install menu's "参照").
//
// It shows what the program can name: the drives of the drive map, by their
// letters (C:, D:, ...), and the folders below them, a level at a time as
// the user opens them, the way the Windows folder browser shows the drives
// of the computer. It opens at the nearest folder that exists of the path it
// is given (C:\ for "C:\Program Files" before that folder is made), so no
// folder outside every drive can be chosen, and it writes nothing into the
// desktop's list of recently used files. Its texts and buttons are in the
// language of the program's own dialogs.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "core/text.h"
#include "platform/gtk/control_report.h"
#include "platform/platform.h"

namespace ostrel::platform::gtk {

// The deepest folder of path (drive form) that exists, or the root of its
// drive when nothing below the root does ("C:\"); none when the path names
// no drive of files.
std::optional<Text> NearestFolder(Files& files, std::string_view path);

// Shows the browser (main thread) titled caption, with title as the line
// above the folders, owned by owner (null: none) and opened at start; done
// is called once with the chosen folder in drive form, or none when the
// user cancelled. It tells report where its drives and buttons are:
//   browser "CAPTION" shown / selected "PATH" / drive C: X Y W H /
//   button ok|cancel X Y W H / browser "CAPTION" closed
void ShowFolderBrowser(Files& files, ControlReport& report, GtkWindow* owner, const std::string& title,
                       const std::optional<Text>& start, std::function<void(std::optional<Text>)> done);

}  // namespace ostrel::platform::gtk
