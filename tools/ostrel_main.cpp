// ostrel: the developer's and product maker's tool.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

// Goes to stderr, which keeps it out of a redirected standard output such as that of `reg export`.
void Usage() {
  std::fputs(
      "usage: ostrel asm SRC [-o OUT]   assemble a menu script (default OUT: install.dat)\n"
      "       ostrel dis FILE           print a compiled menu script as source\n"
      "       ostrel lint DISC [--disc DISC2 ...] [--source MENU.asm]\n"
      "                                 check a product's discs before they are pressed\n"
      "       ostrel preview DISC [-o FILE.png] [--automation FILE] [--screen WxH]\n"
      "                                 run the menu headless and write its frames as PNG\n"
      "       ostrel reg export         print the key store (OSTREL_REGISTRY) as text\n"
      "       ostrel reg import FILE    load keys and values printed by export\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is the program itself, so a command name needs a second entry.
  if (argc < 2) {
    Usage();
    return 2;
  }
  const char* cmd = argv[1];
  // Each command sees only the arguments after its own name: `ostrel dis a.dat` has argc 3, so
  // DisCommand gets argc 1 with a.dat as argv[0]. Its return value becomes the exit status.
  if (std::strcmp(cmd, "asm") == 0) return ostrel::tools::AsmCommand(argc - 2, argv + 2);
  if (std::strcmp(cmd, "dis") == 0) return ostrel::tools::DisCommand(argc - 2, argv + 2);
  if (std::strcmp(cmd, "lint") == 0) return ostrel::tools::LintCommand(argc - 2, argv + 2);
  if (std::strcmp(cmd, "preview") == 0) return ostrel::tools::PreviewCommand(argc - 2, argv + 2);
  if (std::strcmp(cmd, "reg") == 0) return ostrel::tools::RegCommand(argc - 2, argv + 2);
  // Reached by a word that matches no command name exactly, case included.
  Usage();
  return 2;
}
