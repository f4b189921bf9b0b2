// ostrel: the developer's and product maker's tool (tools/command_table.cpp).
#include "tools/command_table.h"

int main(int argc, char** argv) { return ostrel::tools::RunTool(argc, argv); }
