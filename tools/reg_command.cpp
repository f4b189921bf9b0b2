#include "commands.h"
#include <cstdio>
namespace ostrel::tools {
int RegCommand(int, char**) { std::fputs("ostrel reg: not built yet\n", stderr); return 2; }
}  // namespace ostrel::tools
