// The reference for product makers, made from the program's own tables:
// every instruction of the menu script (the opcode table), every key of
// install.ini and InstallDebug.ini (the key table) and the pictures setup_res
// holds. `ostrel reference` prints it; docs/reference.md is its output.
#pragma once

#include <string>

namespace ostrel::tools {

std::string Reference();  // Markdown

int ReferenceCommand(int argc, char** argv);  // ostrel reference

}  // namespace ostrel::tools
