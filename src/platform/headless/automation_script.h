// The automation script of a headless run: the commands that play the user.
//
// UTF-8 text, one command a line; blank lines and lines whose first
// non-blank character is '#' are ignored, as are a leading byte-order mark
// and CR line ends. Arguments are separated by blanks; strings are in double
// quotes, where \" stands for a quote and \\ for a backslash (any other
// backslash stands for itself, so "C:\Games" reads as written).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ostrel::platform::headless {

enum class CommandKind {
  Wait,     // wait MS
  Timeout,  // timeout SECONDS
  Move,     // move X Y
  Press,    // press
  Close,    // close
  Box,      // box "TEXT" ok|yes|no|cancel
  Dialog,   // dialog NAME
  Set,      // set ID "TEXT"
  Click,    // click ID | click close
  Hover,    // hover ID | hover none
  Row,      // row N
  Pick,     // pick "TEXT"
  Browse,   // browse "PATH" | browse cancel
  Disc,     // disc X: "HOSTPATH"
  Hold,     // hold "PATH"
  Release,  // release
  Shot,     // shot "FILE"
  Expect,   // expect "TEXT"
  End,      // end
};

struct Command {
  CommandKind kind = CommandKind::End;
  int line = 0;             // 1-based line of the script
  std::int64_t number = 0;  // wait, timeout, set, click and hover id (-1: none), row
  int x = 0, y = 0;         // move
  std::string text;         // UTF-8: the string argument, or the dialog's name
  BoxAnswer answer = BoxAnswer::Ok;
  bool closeBox = false;  // click close
  bool cancel = false;    // browse cancel
  char drive = 0;         // disc: 'A'..'Z'
};

// Parses a whole script. On the first bad line returns false with
// "line N: message" in error (out then holds the lines before it).
bool ParseAutomationScript(std::string_view text, std::vector<Command>& out, std::string& error);

}  // namespace ostrel::platform::headless
