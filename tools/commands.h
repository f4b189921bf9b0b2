// The sub-commands of the `ostrel` tool. Each takes the arguments after its
// own name and returns the process exit code.
#pragma once

namespace ostrel::tools {

int AsmCommand(int argc, char** argv);  // ostrel asm SRC -o install.dat
int DisCommand(int argc, char** argv);  // ostrel dis install.dat
// ostrel lint DISC [--disc DISC2 ...] [--source MENU.asm]: the messages and a summary on
// standard output; 1 when there is an error.
int LintCommand(int argc, char** argv);
// ostrel preview DISC [-o FILE.png] [--automation FILE] [--screen WxH]: the
// menu run headless, its first frame (or a frame per shot and a contact
// sheet) as PNG; 1 when the run fails.
int PreviewCommand(int argc, char** argv);
int RegCommand(int argc, char** argv);  // ostrel reg export | import FILE
// ostrel run PROGRAM [ARGUMENT ...]: the program and every process it starts
// waited for; the first exit code other than 0 among them, or 0.
int RunCommand(int argc, char** argv);
// ostrel play [--wine-prefix DIR] [DISC...]: the menu of a product disc (a
// folder or a disc image) run by our program; 2 for a DISC it cannot play.
int PlayCommand(int argc, char** argv);
// ostrel new DIR [--titles N] [--discs N]: a product to start from.
int NewCommand(int argc, char** argv);

}  // namespace ostrel::tools
