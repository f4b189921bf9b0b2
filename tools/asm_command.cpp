#include "commands.h"
#include <cstdio>
namespace ostrel::tools {
int AsmCommand(int, char**) { std::fputs("ostrel asm: not built yet\n", stderr); return 2; }
int DisCommand(int, char**) { std::fputs("ostrel dis: not built yet\n", stderr); return 2; }
}  // namespace ostrel::tools
