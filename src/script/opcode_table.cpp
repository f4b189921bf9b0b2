/*
 * Holds the fixed list of script opcodes and answers lookups by number or by name. A row's operand
 * letters drive the decoding in DecodeRaw, and StepScript then calls the row's handler with the
 * resolved operands. The rules the lookups and the decoder rely on are checked while compiling, so
 * a row that breaks one stops the build instead of misreading a script. The rows are constant, so
 * a pointer to one stays valid for the whole run.
 */
#include <algorithm>

#include "script/ops.h"

namespace ostrel::script {
namespace {

// One row per line: {number, name, operand letters, handler[, flow]}; the
// flow is Flow::Next unless the row says otherwise.
constexpr OpcodeInfo kOpcodes[] = {
    // Variables and control flow.
    {0, "SetVar", "vl", &OpSetVar},
    {1, "FillVars", "vvl", &OpFillVars},
    {2, "EndScript", "", &OpEndScript, Flow::End},
    {3, "Halt", "", &OpHalt, Flow::Stay},
    {4, "Wait", "l", &OpWait},
    {5, "Jump", "a", &OpJump, Flow::Jump},
    {6, "Spawn", "ba", &OpSpawn},
    {7, "PauseId", "b", &OpPauseId},
    {8, "StopThread", "", &OpStopThread, Flow::Stop},
    {9, "Call", "a", &OpCall, Flow::Call},
    {10, "Return", "", &OpReturn, Flow::Return},

    // Pictures, positions, visibility.
    {101, "LoadPicture", "btt", &OpLoadPicture},
    {102, "SetPosition", "bss", &OpSetPosition},
    {103, "SetSourceRect", "bssss", &OpSetSourceRect},
    {104, "SetVisible", "bb", &OpSetVisible},

    // Pointer regions.
    {105, "AddRegion", "ssssaaa", &OpAddRegion},
    {106, "ClearRegions", "", &OpClearRegions},
    {107, "SuspendPointer", "", &OpSuspendPointer},
    {108, "ResumePointer", "", &OpResumePointer},

    // Install, uninstall, discs, document, starting a title.
    {200, "InstallMenu", "v", &OpInstallMenu},
    {201, "InstallRun", "v", &OpInstallRun},
    {202, "StartTitle", "b", &OpStartTitle},
    {203, "ShowDocument", "", &OpShowDocument},
    {204, "UninstallMenu", "v", &OpUninstallMenu},
    {205, "UninstallRun", "", &OpUninstallRun},
    {206, "RollbackRun", "", &OpRollbackRun},
    {207, "StopPrompt", "v", &OpStopPrompt},
    {208, "AskTitleDisc", "b", &OpAskTitleDisc},

    // Commit.
    {300, "Commit", "", &OpCommit},

    // Transitions, moves, frame animation.
    {301, "Fade", "blb", &OpFade},
    {302, "MaskWipe", "btlb", &OpMaskWipe},
    {303, "InvertedMaskWipe", "btlb", &OpInvertedMaskWipe},
    {304, "MoveTo", "blss", &OpMoveTo},
    {305, "MoveFrontTo", "blss", &OpMoveFrontTo},
    {306, "AddFrameDelay", "bl", &OpAddFrameDelay},
    {307, "StartFrames", "bssb", &OpStartFrames},
    {308, "SetFrameMode", "bb", &OpSetFrameMode},
    {309, "FadeAll", "lb", &OpFadeAll},
    {310, "MaskWipeAll", "tlb", &OpMaskWipeAll},
    {311, "InvertedMaskWipeAll", "tlb", &OpInvertedMaskWipeAll},

    // Arithmetic.
    {400, "AddVar", "vl", &OpAddVar},
    {401, "SubVar", "vl", &OpSubVar},
    {402, "MulVar", "vl", &OpMulVar},
    {403, "DivVar", "vl", &OpDivVar},
    {404, "ModVar", "vl", &OpModVar},

    // Flag comparisons: they set nothing, but their length must be decoded.
    {500, "FlagAndEq", "wll", &OpFlagCompare},
    {501, "FlagAndNe", "wll", &OpFlagCompare},
    {502, "FlagAndLt", "wll", &OpFlagCompare},
    {503, "FlagAndLe", "wll", &OpFlagCompare},
    {504, "FlagAndGt", "wll", &OpFlagCompare},
    {505, "FlagAndGe", "wll", &OpFlagCompare},
    {506, "FlagOrEq", "wll", &OpFlagCompare},
    {507, "FlagOrNe", "wll", &OpFlagCompare},
    {508, "FlagOrLt", "wll", &OpFlagCompare},
    {509, "FlagOrLe", "wll", &OpFlagCompare},
    {510, "FlagOrGt", "wll", &OpFlagCompare},
    {511, "FlagOrGe", "wll", &OpFlagCompare},

    // Conditional jumps.
    {513, "JumpIfEq", "lla", &OpJumpIfEq, Flow::Branch},
    {514, "JumpIfNe", "lla", &OpJumpIfNe, Flow::Branch},
    {515, "JumpIfLt", "lla", &OpJumpIfLt, Flow::Branch},
    {516, "JumpIfLe", "lla", &OpJumpIfLe, Flow::Branch},
    {517, "JumpIfGt", "lla", &OpJumpIfGt, Flow::Branch},
    {518, "JumpIfGe", "lla", &OpJumpIfGe, Flow::Branch},

    // Game disc and queries.
    {600, "AskGameDisc", "", &OpAskGameDisc},
    {601, "GetInstalledState", "v", &OpGetInstalledState},
    {602, "GetInstallBusy", "v", &OpGetInstallBusy},
    {603, "GetUninstalling", "v", &OpGetUninstalling},
    {604, "GetOverallPercent", "v", &OpGetOverallPercent},
    {605, "GetTitlePercent", "v", &OpGetTitlePercent},
    {606, "GetFilePercent", "v", &OpGetFilePercent},
    {607, "GetUninstallPercent", "v", &OpGetUninstallPercent},
    {608, "GetOverallScaled", "vl", &OpGetOverallScaled},
    {609, "GetTitleScaled", "vl", &OpGetTitleScaled},
    {610, "GetFileScaled", "vl", &OpGetFileScaled},
    {611, "GetUninstallScaled", "vl", &OpGetUninstallScaled},
    {612, "GetTitleIndex", "v", &OpGetTitleIndex},

    // Time left, numbers, overlay pictures, fonts, text.
    {613, "ShowTimeLeft", "bbssbbbbb", &OpShowTimeLeft},
    {700, "ShowNumber", "bbssssbl", &OpShowNumber},
    {702, "LoadOverlay", "btt", &OpLoadOverlay},
    {703, "FreeOverlay", "b", &OpFreeOverlay},
    {704, "CreateFont", "bssst", &OpCreateFont},
    {705, "DeleteFont", "b", &OpDeleteFont},
    {706, "ShowText", "bbssbbbbt", &OpShowText},
    {707, "ShowCopyFile", "bbssbbbb", &OpShowCopyFile},
    {708, "ShowTitleName", "bbssbbbb", &OpShowTitleName},
};

// Walks the rows once and compares each with the ones before it, returning false at the first
// broken rule. It runs only inside the static_assert below, so the nested loops cost nothing at
// run time. A new rule for rows belongs here, along with a word in the assert's message.
constexpr bool TableIsWellFormed() {
  for (std::size_t i = 0; i < std::size(kOpcodes); ++i) {
    const OpcodeInfo& op = kOpcodes[i];
    // An empty name would make a lookup of an empty mnemonic succeed.
    if (op.name.empty()) return false;
    // RawInstruction and Operands hold arrays of kMaxOperands entries, and DecodeRaw indexes them
    // by operand without checking again. The longest rows, such as ShowText, have nine operands
    // against a limit of ten.
    if (op.operands.size() > kMaxOperands) return false;
    bool takesAddress = false;
    for (char c : op.operands) {
      // OpcodeInfo::Kind turns a letter it does not know into a Word, so a mistyped letter would
      // quietly be decoded as 2 bytes and shift everything after it. A new operand letter has to
      // be added both here and in Kind.
      if (std::string_view("bslvatw").find(c) == std::string_view::npos) return false;
      takesAddress = takesAddress || c == 'a';
    }
    // An opcode that goes to an address takes one.
    const bool goesToAddress = op.flow == Flow::Branch || op.flow == Flow::Jump || op.flow == Flow::Call;
    // One direction only: Spawn and AddRegion take addresses too, yet their flow is Next, because
    // the thread that runs them carries on with the following instruction.
    if (goesToAddress && !takesAddress) return false;
    // Strictly rising numbers give the binary search its order and rule out duplicates in the same
    // test. Gaps are fine, as between 10 and 101.
    if (i > 0 && kOpcodes[i - 1].number >= op.number) return false;
    // Names follow no order, so each is compared with all earlier ones. With a duplicate, the
    // lookup by name could reach only the first of the two rows.
    for (std::size_t j = 0; j < i; ++j) {
      if (kOpcodes[j].name == op.name) return false;
    }
  }
  return true;
}
static_assert(TableIsWellFormed(),
              "opcode table: sorted unique numbers, unique names, known operand letters, "
              "an address for each jump");

}  // namespace

// The span views the static array itself, so callers may keep it or pointers into it.
std::span<const OpcodeInfo> OpcodeTable() { return kOpcodes; }

// Binary search for the first row whose number is not below the one asked for, then a test that it
// is an exact match. For 512 the search stops at the row of 513, and the result is null.
// StepScript treats that null as an instruction without operands and moves on by 2 bytes.
const OpcodeInfo* FindOpcode(std::uint16_t number) {
  const auto* it = std::lower_bound(std::begin(kOpcodes), std::end(kOpcodes), number,
                                    [](const OpcodeInfo& op, std::uint16_t n) { return op.number < n; });
  // The end test must come first: for 709 or more the search returns the end, which is no row to
  // read from.
  if (it == std::end(kOpcodes) || it->number != number) return nullptr;
  return it;
}

// Goes through the rows one by one, since they are sorted by number and not by name.
const OpcodeInfo* FindOpcode(std::string_view name) {
  for (const OpcodeInfo& op : kOpcodes) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace ostrel::script
