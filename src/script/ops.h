// Handlers of the script opcodes, one group a file (ops_<group>.cpp).
// Only the opcode table refers to them, and Store serves them all.
#pragma once

#include "script/opcodes.h"

namespace ostrel::script {

// Writes value into the variable operand 0 names: how an opcode hands its
// result to the script (ops_control.cpp).
void Store(Step& step, const Operands& ops, std::int32_t value);

// ops_control.cpp: variables and control flow (0..10).
int OpSetVar(Step& step, const Operands& ops);
// The first two operands arrive as variable numbers, not as the variables' contents; the third is
// already resolved to a value.
int OpFillVars(Step& step, const Operands& ops);
int OpEndScript(Step& step, const Operands& ops);
int OpHalt(Step& step, const Operands& ops);
int OpWait(Step& step, const Operands& ops);
// StepScript has moved the counter to ops.next before a handler runs, so a jump has to replace
// that address with its operand.
int OpJump(Step& step, const Operands& ops);
int OpSpawn(Step& step, const Operands& ops);
int OpPauseId(Step& step, const Operands& ops);
int OpStopThread(Step& step, const Operands& ops);
// The target is operand 0, and ops.next is the address that the matching Return goes back to.
int OpCall(Step& step, const Operands& ops);
int OpReturn(Step& step, const Operands& ops);

// ops_layer.cpp: pictures, positions, visibility (101..104) and the commit (300).
int OpLoadPicture(Step& step, const Operands& ops);
int OpSetPosition(Step& step, const Operands& ops);
int OpSetSourceRect(Step& step, const Operands& ops);
int OpSetVisible(Step& step, const Operands& ops);
int OpCommit(Step& step, const Operands& ops);

// ops_anim.cpp: transitions, moves and frame animation (301..311).
int OpFade(Step& step, const Operands& ops);
// Marks the change as having a transition before it loads the mask, so a mask that cannot be read
// leaves the mark set and starts no wipe.
int OpMaskWipe(Step& step, const Operands& ops);
int OpInvertedMaskWipe(Step& step, const Operands& ops);
// Moves the incoming picture if the layer has one, else the front half with moveBoth set. Operand
// 1 is the duration, and 2 and 3 are the target position.
int OpMoveTo(Step& step, const Operands& ops);
// Needs an incoming picture: without one the layer is still marked, but no move starts.
int OpMoveFrontTo(Step& step, const Operands& ops);
int OpAddFrameDelay(Step& step, const Operands& ops);
// Step and height also fill an empty frame rectangle: 64 and 48 give {0, 0, 64, 48}. A rectangle
// that already has an area is kept.
int OpStartFrames(Step& step, const Operands& ops);
// Looks at the front half's mode before writing the new one. If the front is also the half being
// changed, writing first would hide that it was stopped, and no thread would start.
int OpSetFrameMode(Step& step, const Operands& ops);
int OpFadeAll(Step& step, const Operands& ops);
// Loads the mask before taking LayerLock, and an unreadable one returns with no layer touched,
// unlike the wipe of a single layer. Each changed layer gets its own copy of the plane.
int OpMaskWipeAll(Step& step, const Operands& ops);
int OpInvertedMaskWipeAll(Step& step, const Operands& ops);

// ops_region.cpp: pointer regions (105..108).
int OpAddRegion(Step& step, const Operands& ops);
int OpClearRegions(Step& step, const Operands& ops);
int OpSuspendPointer(Step& step, const Operands& ops);
int OpResumePointer(Step& step, const Operands& ops);

// ops_text.cpp: numbers, overlay pictures, fonts and texts (613, 700..708).
int OpShowNumber(Step& step, const Operands& ops);
int OpLoadOverlay(Step& step, const Operands& ops);
int OpFreeOverlay(Step& step, const Operands& ops);
int OpCreateFont(Step& step, const Operands& ops);
int OpDeleteFont(Step& step, const Operands& ops);
// The string is the ninth operand, so its text is in ops.text[8] and its image address in
// ops.value[8].
int OpShowText(Step& step, const Operands& ops);
int OpShowCopyFile(Step& step, const Operands& ops);
int OpShowTitleName(Step& step, const Operands& ops);
int OpShowTimeLeft(Step& step, const Operands& ops);

// ops_arith.cpp: arithmetic (400..404).
int OpAddVar(Step& step, const Operands& ops);
int OpSubVar(Step& step, const Operands& ops);
int OpMulVar(Step& step, const Operands& ops);
int OpDivVar(Step& step, const Operands& ops);
int OpModVar(Step& step, const Operands& ops);

// ops_compare.cpp: flag comparisons and conditional jumps (500..518).
int OpFlagCompare(Step& step, const Operands& ops);
// Both longs come resolved, and the target is ops.value[2]. The counter already stands at
// ops.next, so a condition that fails needs no move.
int OpJumpIfEq(Step& step, const Operands& ops);
int OpJumpIfNe(Step& step, const Operands& ops);
int OpJumpIfLt(Step& step, const Operands& ops);
int OpJumpIfLe(Step& step, const Operands& ops);
int OpJumpIfGt(Step& step, const Operands& ops);
int OpJumpIfGe(Step& step, const Operands& ops);

// ops_install.cpp: install, uninstall, discs, document, starting a title
// (200..208) and the game disc's prompt (600).
int OpInstallMenu(Step& step, const Operands& ops);
int OpInstallRun(Step& step, const Operands& ops);
int OpStartTitle(Step& step, const Operands& ops);
int OpShowDocument(Step& step, const Operands& ops);
int OpUninstallMenu(Step& step, const Operands& ops);
int OpUninstallRun(Step& step, const Operands& ops);
int OpRollbackRun(Step& step, const Operands& ops);
int OpStopPrompt(Step& step, const Operands& ops);
int OpAskTitleDisc(Step& step, const Operands& ops);
int OpAskGameDisc(Step& step, const Operands& ops);

// ops_progress.cpp: the install's state and progress (601..612).
int OpGetInstalledState(Step& step, const Operands& ops);
int OpGetInstallBusy(Step& step, const Operands& ops);
int OpGetUninstalling(Step& step, const Operands& ops);
int OpGetOverallPercent(Step& step, const Operands& ops);
int OpGetTitlePercent(Step& step, const Operands& ops);
int OpGetFilePercent(Step& step, const Operands& ops);
int OpGetUninstallPercent(Step& step, const Operands& ops);
int OpGetOverallScaled(Step& step, const Operands& ops);
int OpGetTitleScaled(Step& step, const Operands& ops);
int OpGetFileScaled(Step& step, const Operands& ops);
int OpGetUninstallScaled(Step& step, const Operands& ops);
int OpGetTitleIndex(Step& step, const Operands& ops);
int OpGetTitleInstalled(Step& step, const Operands& ops);

}  // namespace ostrel::script
