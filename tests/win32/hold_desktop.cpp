// Keeps Wine's desktop up for a whole run of the Windows tests: started
// first on the tests' display, it makes the desktop there, says "held" on
// its standard output, and stays on it until its standard input ends.
//
// Without it the desktop comes and goes with the tests: Wine's server
// closes a desktop one second after the last program other than the
// desktop's own has left it, and the next program that needs a window
// starts a new desktop process, which takes that program's display. A
// desktop started by a program without a display makes every window of the
// programs that join it fail (CreateWindowEx returns nothing), and a
// program joining just as the server closes one waits for a desktop that
// is going away.
#include <windows.h>

#include <cstdio>

int main() {
  if (GetDesktopWindow() == nullptr) {
    std::fputs("hold_desktop: there is no desktop window\n", stderr);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char got = 0;
  DWORD read = 0;
  while (ReadFile(input, &got, 1, &read, nullptr) && read > 0) {
  }
  return 0;
}
