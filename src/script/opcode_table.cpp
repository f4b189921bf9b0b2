/*
 * Ties each script opcode number to its name, operand letters, handler, flow and description in
 * one constant table, and lets callers walk the rows or look one up by number or by name. A check
 * over the whole table runs while compiling, so a misplaced or incomplete row stops the build. The
 * order by number is the rule the rest leans on, because the lookup by number is a binary search.
 * The handlers are only pointed to here; nothing in this code calls them. As the data is constant,
 * lookups need no set-up call and no lock.
 */
#include <algorithm>

#include "script/opcode_docs.h"
#include "script/ops.h"

namespace ostrel::script {
namespace {

// One row per line: {number, name, operand letters, handler, flow, what it
// does (opcode_docs.h)}.
constexpr OpcodeInfo kOpcodes[] = {
    // Variables and control flow.
    {0, "SetVar", "vl", &OpSetVar, Flow::Next, opdoc::SetVar},
    {1, "FillVars", "vvl", &OpFillVars, Flow::Next, opdoc::FillVars},
    {2, "EndScript", "", &OpEndScript, Flow::End, opdoc::EndScript},
    {3, "Halt", "", &OpHalt, Flow::Stay, opdoc::Halt},
    {4, "Wait", "l", &OpWait, Flow::Next, opdoc::Wait},
    {5, "Jump", "a", &OpJump, Flow::Jump, opdoc::Jump},
    {6, "Spawn", "ba", &OpSpawn, Flow::Next, opdoc::Spawn},
    {7, "PauseId", "b", &OpPauseId, Flow::Next, opdoc::PauseId},
    {8, "StopThread", "", &OpStopThread, Flow::Stop, opdoc::StopThread},
    {9, "Call", "a", &OpCall, Flow::Call, opdoc::Call},
    {10, "Return", "", &OpReturn, Flow::Return, opdoc::Return},

    // Pictures, positions, visibility.
    {101, "LoadPicture", "btt", &OpLoadPicture, Flow::Next, opdoc::LoadPicture},
    {102, "SetPosition", "bss", &OpSetPosition, Flow::Next, opdoc::SetPosition},
    {103, "SetSourceRect", "bssss", &OpSetSourceRect, Flow::Next, opdoc::SetSourceRect},
    {104, "SetVisible", "bb", &OpSetVisible, Flow::Next, opdoc::SetVisible},

    // Pointer regions.
    {105, "AddRegion", "ssssaaa", &OpAddRegion, Flow::Next, opdoc::AddRegion},
    {106, "ClearRegions", "", &OpClearRegions, Flow::Next, opdoc::ClearRegions},
    {107, "SuspendPointer", "", &OpSuspendPointer, Flow::Next, opdoc::SuspendPointer},
    {108, "ResumePointer", "", &OpResumePointer, Flow::Next, opdoc::ResumePointer},

    // Install, uninstall, discs, document, starting a title.
    {200, "InstallMenu", "v", &OpInstallMenu, Flow::Next, opdoc::InstallMenu},
    {201, "InstallRun", "v", &OpInstallRun, Flow::Next, opdoc::InstallRun},
    {202, "StartTitle", "b", &OpStartTitle, Flow::Next, opdoc::StartTitle},
    {203, "ShowDocument", "", &OpShowDocument, Flow::Next, opdoc::ShowDocument},
    {204, "UninstallMenu", "v", &OpUninstallMenu, Flow::Next, opdoc::UninstallMenu},
    {205, "UninstallRun", "", &OpUninstallRun, Flow::Next, opdoc::UninstallRun},
    {206, "RollbackRun", "", &OpRollbackRun, Flow::Next, opdoc::RollbackRun},
    {207, "StopPrompt", "v", &OpStopPrompt, Flow::Next, opdoc::StopPrompt},
    {208, "AskTitleDisc", "b", &OpAskTitleDisc, Flow::Next, opdoc::AskTitleDisc},

    // Commit.
    {300, "Commit", "", &OpCommit, Flow::Next, opdoc::Commit},

    // Transitions, moves, frame animation.
    {301, "Fade", "blb", &OpFade, Flow::Next, opdoc::Fade},
    {302, "MaskWipe", "btlb", &OpMaskWipe, Flow::Next, opdoc::MaskWipe},
    {303, "InvertedMaskWipe", "btlb", &OpInvertedMaskWipe, Flow::Next, opdoc::InvertedMaskWipe},
    {304, "MoveTo", "blss", &OpMoveTo, Flow::Next, opdoc::MoveTo},
    {305, "MoveFrontTo", "blss", &OpMoveFrontTo, Flow::Next, opdoc::MoveFrontTo},
    {306, "AddFrameDelay", "bl", &OpAddFrameDelay, Flow::Next, opdoc::AddFrameDelay},
    {307, "StartFrames", "bssb", &OpStartFrames, Flow::Next, opdoc::StartFrames},
    {308, "SetFrameMode", "bb", &OpSetFrameMode, Flow::Next, opdoc::SetFrameMode},
    {309, "FadeAll", "lb", &OpFadeAll, Flow::Next, opdoc::FadeAll},
    {310, "MaskWipeAll", "tlb", &OpMaskWipeAll, Flow::Next, opdoc::MaskWipeAll},
    {311, "InvertedMaskWipeAll", "tlb", &OpInvertedMaskWipeAll, Flow::Next, opdoc::InvertedMaskWipeAll},

    // Arithmetic.
    {400, "AddVar", "vl", &OpAddVar, Flow::Next, opdoc::AddVar},
    {401, "SubVar", "vl", &OpSubVar, Flow::Next, opdoc::SubVar},
    {402, "MulVar", "vl", &OpMulVar, Flow::Next, opdoc::MulVar},
    {403, "DivVar", "vl", &OpDivVar, Flow::Next, opdoc::DivVar},
    {404, "ModVar", "vl", &OpModVar, Flow::Next, opdoc::ModVar},

    // Flag comparisons: they set nothing, but their length must be decoded.
    {500, "FlagAndEq", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {501, "FlagAndNe", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {502, "FlagAndLt", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {503, "FlagAndLe", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {504, "FlagAndGt", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {505, "FlagAndGe", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {506, "FlagOrEq", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {507, "FlagOrNe", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {508, "FlagOrLt", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {509, "FlagOrLe", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {510, "FlagOrGt", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},
    {511, "FlagOrGe", "wll", &OpFlagCompare, Flow::Next, opdoc::kFlagCompare},

    // Conditional jumps.
    {513, "JumpIfEq", "lla", &OpJumpIfEq, Flow::Branch, opdoc::JumpIfEq},
    {514, "JumpIfNe", "lla", &OpJumpIfNe, Flow::Branch, opdoc::JumpIfNe},
    {515, "JumpIfLt", "lla", &OpJumpIfLt, Flow::Branch, opdoc::JumpIfLt},
    {516, "JumpIfLe", "lla", &OpJumpIfLe, Flow::Branch, opdoc::JumpIfLe},
    {517, "JumpIfGt", "lla", &OpJumpIfGt, Flow::Branch, opdoc::JumpIfGt},
    {518, "JumpIfGe", "lla", &OpJumpIfGe, Flow::Branch, opdoc::JumpIfGe},

    // Game disc and queries.
    {600, "AskGameDisc", "", &OpAskGameDisc, Flow::Next, opdoc::AskGameDisc},
    {601, "GetInstalledState", "v", &OpGetInstalledState, Flow::Next, opdoc::GetInstalledState},
    {602, "GetInstallBusy", "v", &OpGetInstallBusy, Flow::Next, opdoc::GetInstallBusy},
    {603, "GetUninstalling", "v", &OpGetUninstalling, Flow::Next, opdoc::GetUninstalling},
    {604, "GetOverallPercent", "v", &OpGetOverallPercent, Flow::Next, opdoc::GetOverallPercent},
    {605, "GetTitlePercent", "v", &OpGetTitlePercent, Flow::Next, opdoc::GetTitlePercent},
    {606, "GetFilePercent", "v", &OpGetFilePercent, Flow::Next, opdoc::GetFilePercent},
    {607, "GetUninstallPercent", "v", &OpGetUninstallPercent, Flow::Next, opdoc::GetUninstallPercent},
    {608, "GetOverallScaled", "vl", &OpGetOverallScaled, Flow::Next, opdoc::GetOverallScaled},
    {609, "GetTitleScaled", "vl", &OpGetTitleScaled, Flow::Next, opdoc::GetTitleScaled},
    {610, "GetFileScaled", "vl", &OpGetFileScaled, Flow::Next, opdoc::GetFileScaled},
    {611, "GetUninstallScaled", "vl", &OpGetUninstallScaled, Flow::Next, opdoc::GetUninstallScaled},
    {612, "GetTitleIndex", "v", &OpGetTitleIndex, Flow::Next, opdoc::GetTitleIndex},

    // Time left, numbers, overlay pictures, fonts, text.
    {613, "ShowTimeLeft", "bbssbbbbb", &OpShowTimeLeft, Flow::Next, opdoc::ShowTimeLeft},
    // A query, numbered after the time left.
    {614, "GetTitleInstalled", "vb", &OpGetTitleInstalled, Flow::Next, opdoc::GetTitleInstalled},
    {700, "ShowNumber", "bbssssbl", &OpShowNumber, Flow::Next, opdoc::ShowNumber},
    {702, "LoadOverlay", "btt", &OpLoadOverlay, Flow::Next, opdoc::LoadOverlay},
    {703, "FreeOverlay", "b", &OpFreeOverlay, Flow::Next, opdoc::FreeOverlay},
    {704, "CreateFont", "bssst", &OpCreateFont, Flow::Next, opdoc::CreateFont},
    {705, "DeleteFont", "b", &OpDeleteFont, Flow::Next, opdoc::DeleteFont},
    {706, "ShowText", "bbssbbbbt", &OpShowText, Flow::Next, opdoc::ShowText},
    {707, "ShowCopyFile", "bbssbbbb", &OpShowCopyFile, Flow::Next, opdoc::ShowCopyFile},
    {708, "ShowTitleName", "bbssbbbb", &OpShowTitleName, Flow::Next, opdoc::ShowTitleName},
};

// The operand names of a description: one an operand.
constexpr std::size_t DocumentedOperands(std::string_view names) {
  // Without this line the count would start at 1, and a row without letters, such as Halt, would
  // fail the check.
  if (names.empty()) return 0;
  // Names are joined by separators, so there is one name more than there are separators.
  std::size_t count = 1;
  // Written as a sum, the bound also holds for strings shorter than three characters, where size()
  // - 2 would wrap to a huge unsigned value.
  for (std::size_t i = 0; i + 2 < names.size(); ++i) {
    // A bar counts only with a space on each side. "d: the variable | v: the value" has one and
    // gives 2, which fits SetVar's "vl". Such a bar inside the explanation of a single operand
    // would count as one operand more.
    if (names.substr(i, 3) == " | ") ++count;
  }
  return count;
}

// Stops at the first broken rule and returns false, so the one message of the static_assert stands
// for all rules and does not tell which row broke one.
constexpr bool TableIsWellFormed() {
  for (std::size_t i = 0; i < std::size(kOpcodes); ++i) {
    const OpcodeInfo& op = kOpcodes[i];
    if (op.name.empty()) return false;
    // The longest rows, such as ShowText, have nine letters, so kMaxOperands has to be at least
    // nine.
    if (op.operands.size() > kMaxOperands) return false;
    // Only the numbers are compared, for example seven names against AddRegion's "ssssaaa". That
    // the names stand in the order of the letters has to be kept by hand.
    if (op.doc.does.empty() || DocumentedOperands(op.doc.operands) != op.operands.size()) return false;
    bool takesAddress = false;
    for (char c : op.operands) {
      // These seven letters are all that a row may use; a new kind of operand has to be added here
      // first.
      if (std::string_view("bslvatw").find(c) == std::string_view::npos) return false;
      // One a anywhere is enough: it stands first in Jump's "a" and last in JumpIfEq's "lla".
      takesAddress = takesAddress || c == 'a';
    }
    // An opcode that goes to an address takes one.
    const bool goesToAddress = op.flow == Flow::Branch || op.flow == Flow::Jump || op.flow == Flow::Call;
    // The rule holds in one direction only. Spawn and AddRegion take addresses and still have
    // Flow::Next, because the thread that runs them goes on below.
    if (goesToAddress && !takesAddress) return false;
    // Strictly rising numbers give both the order that the binary search needs and uniqueness: a
    // second row 500 fails, as 500 >= 500. Gaps are allowed, such as the one from 511 to 513. The
    // first row has no row before it, hence i > 0.
    if (i > 0 && kOpcodes[i - 1].number >= op.number) return false;
    // Comparing with the earlier rows is enough, as each pair meets once, at its later row. With
    // two equal names, the lookup by name would never reach the second.
    for (std::size_t j = 0; j < i; ++j) {
      if (kOpcodes[j].name == op.name) return false;
    }
  }
  return true;
}
static_assert(TableIsWellFormed(),
              "opcode table: sorted unique numbers, unique names, known operand letters, "
              "an address for each jump, a description naming each operand");

}  // namespace

// The span refers to the table itself, which lasts as long as the program, so the span and
// pointers to its rows may be kept.
std::span<const OpcodeInfo> OpcodeTable() { return kOpcodes; }

// Returns null for a number without a row, such as 512 or 701, so the caller has to test the
// result before using it.
const OpcodeInfo* FindOpcode(std::uint16_t number) {
  // Finds the first row whose number is not below the one asked for; for 512 that is the row of
  // 513.
  const auto* it = std::lower_bound(std::begin(kOpcodes), std::end(kOpcodes), number,
                                    [](const OpcodeInfo& op, std::uint16_t n) { return op.number < n; });
  // The test for the end must come first: for a number above 708 there is no row to read. The
  // second test turns a near hit, 513 for 512, into null.
  if (it == std::end(kOpcodes) || it->number != number) return nullptr;
  return it;
}

// The rows are sorted by number and not by name, so this walks them from the start. The match is
// exact, upper and lower case included, and an unknown name gives null.
const OpcodeInfo* FindOpcode(std::string_view name) {
  for (const OpcodeInfo& op : kOpcodes) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace ostrel::script
