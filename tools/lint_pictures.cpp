// The linter's checks of pictures: each one the script or install.ini names
// must be in setup_res and load as the program loads it, each mask must have
// the size its use requires, and each digit strip must hold ten digits.
#include <map>
#include <optional>
#include <string>

#include "graphics/bitmap_file.h"
#include "settings/ini_keys.h"
#include "tools/lint_product.h"

namespace ostrel::tools {
namespace {

namespace ini = settings::ini;
using script::RawInstruction;

// Joined to a name with a backslash and looked up on the first disc only, so a picture that exists
// only on a later disc counts as missing.
constexpr std::string_view kResourceFolder = "setup_res";

// What is kept of a load: its outcome and the size, not the pixels. Width and height stay 0 unless
// Loaded() is true, so test that before comparing sizes.
struct Picture {
  graphics::BitmapStatus status = graphics::BitmapStatus::Missing;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool Loaded() const { return status == graphics::BitmapStatus::Loaded; }
};

// What an opcode's strings are: a picture and its mask (the mask has the
// picture's size), or a wipe order (it has the window's size).
struct PictureOperands {
  // Compared by address with RawInstruction::info, so it has to come from NamedOpcode.
  const script::OpcodeInfo* op;
  int picture;  // operand index, or -1
  int mask;
  // True for the wipes, whose mask is required and measured against the window; false where the
  // mask is optional and measured against the picture.
  bool maskOfWindow;
};

std::string SizeText(const Picture& p) { return std::to_string(p.width) + "x" + std::to_string(p.height); }

class PictureChecks {
 public:
  explicit PictureChecks(Product& p) : p_(p) {}
  void Run();

 private:
  const Picture& Load(const std::string& name);
  // The host path is for messages only; files are opened through DrivePath.
  std::string Where(const std::string& name) const {
    return p_.HostName(p_.discs.front(), std::string(kResourceFolder) + "\\" + name);
  }
  std::string Named(std::string_view name) const { return "\"" + Product::Quote(name) + "\""; }
  // Reports a picture that does not load; the picture, or none.
  const Picture* Check(const RawInstruction& ins, std::string_view name, const char* what);
  void CheckUse(const RawInstruction& ins, const PictureOperands& use);
  void CheckNumbers();
  void CheckWindowFiles();

  Product& p_;
  // Failed loads are kept too, so a name used by many instructions is read once. The key is the
  // exact spelling; the same file spelled differently is loaded again.
  std::map<std::string, Picture> loaded_;
  // The pictures each overlay is loaded with by an immediate index: the
  // instruction and the picture.
  std::map<int, std::vector<std::pair<const RawInstruction*, Picture>>> overlays_;
  // Set when a LoadOverlay takes its index from a variable. From then on any overlay may have been
  // loaded, so an index absent from overlays_ proves nothing.
  bool overlayByVariable_ = false;
};

// The reference stays valid while later names are added, because std::map does not move its
// elements. CheckUse relies on this when it holds a picture and then loads its mask.
const Picture& PictureChecks::Load(const std::string& name) {
  auto it = loaded_.find(name);
  if (it != loaded_.end()) return it->second;
  Picture picture;
  graphics::ImageBuffer image;
  const std::string path = p_.DrivePath(p_.discs.front(), std::string(kResourceFolder) + "\\" + name);
  picture.status = graphics::LoadBitmapFile(p_.files, path.c_str(), image);
  if (picture.Loaded()) {
    picture.width = graphics::ImageWidth(image);
    picture.height = graphics::ImageHeight(image);
  }
  return loaded_.emplace(name, picture).first->second;
}

const Picture* PictureChecks::Check(const RawInstruction& ins, std::string_view name, const char* what) {
  const Picture& picture = Load(std::string(name));
  if (picture.Loaded()) return &picture;
  // Missing gets its own wording; for any other failure the file was found, so the message gives
  // its host path and the status text.
  if (picture.status == graphics::BitmapStatus::Missing) {
    p_.script.Report(p_.report, Severity::Error, ins,
                     std::string(what) + " " + Named(name) + " is not in setup_res");
  } else {
    p_.script.Report(p_.report, Severity::Error, ins,
                     std::string(what) + " " + Named(name) + " does not load: " + Where(std::string(name)) +
                         " is " + graphics::BitmapStatusText(picture.status));
  }
  return nullptr;
}

void PictureChecks::CheckUse(const RawInstruction& ins, const PictureOperands& use) {
  const Picture* picture = nullptr;
  if (use.picture >= 0) {
    picture = Check(ins, ins.operands[static_cast<std::size_t>(use.picture)].text, "picture");
    // Overlays are the digit strips of ShowNumber.
    const script::RawOperand& index = ins.operands[0];
    // Only a strip that loaded is recorded, since CheckNumbers needs its size. The stored pointer
    // leads into script.reached, which must not change while overlays_ is in use.
    if (use.op == NamedOpcode("LoadOverlay") && picture != nullptr) {
      // Selector 0 marks an immediate operand; any other selector names the variable that supplies
      // the value.
      if (index.selector == 0) {
        overlays_[index.immediate].push_back({&ins, *picture});
      } else {
        overlayByVariable_ = true;
      }
    }
  }
  const std::string_view maskName = ins.operands[static_cast<std::size_t>(use.mask)].text;
  if (maskName.empty()) {
    // An empty mask name is fine for a picture or an overlay, which then have no mask, but a wipe
    // cannot do without one.
    if (use.maskOfWindow) {
      p_.script.Report(p_.report, Severity::Error, ins, "it names no mask picture: the wipe never starts");
    }
    return;
  }
  const Picture* mask = Check(ins, maskName, "mask");
  if (mask == nullptr) return;
  if (use.maskOfWindow) {
    if (mask->width != p_.windowWidth || mask->height != p_.windowHeight) {
      p_.script.Report(p_.report, Severity::Error, ins,
                       "mask " + Named(maskName) + " is " + SizeText(*mask) +
                           ", but a wipe order has the window's size, " + std::to_string(p_.windowWidth) +
                           "x" + std::to_string(p_.windowHeight));
    }
    return;
  }
  // A picture that failed to load was already reported by Check and has no size to compare. A
  // non-null picture also guarantees that use.picture is a valid index below.
  if (picture != nullptr && (mask->width != picture->width || mask->height != picture->height)) {
    p_.script.Report(p_.report, Severity::Error, ins,
                     "mask " + Named(maskName) + " is " + SizeText(*mask) + ", but its picture " +
                         Named(ins.operands[static_cast<std::size_t>(use.picture)].text) + " is " +
                         SizeText(*picture));
  }
}

// ShowNumber cuts digit k from the strip at left + k x (right - left): the
// strip must hold the cell of digit 9 whole.
void PictureChecks::CheckNumbers() {
  const script::OpcodeInfo* showNumber = NamedOpcode("ShowNumber");
  for (const RawInstruction& ins : p_.script.reached) {
    if (ins.info != showNumber) continue;
    const script::RawOperand& n = ins.operands[1];
    bool immediate = n.selector == 0;
    // Operands 1 to 5 are the overlay index, left, top, right and bottom. If one of them comes
    // from a variable, the cell or its strip is unknown here and the instruction is skipped.
    for (std::size_t i = 2; i <= 5; ++i) immediate = immediate && ins.operands[i].selector == 0;
    if (!immediate) continue;
    const std::int32_t left = ins.operands[2].immediate, top = ins.operands[3].immediate;
    const std::int32_t right = ins.operands[4].immediate, bottom = ins.operands[5].immediate;
    // Past this test the cell has a positive width and height, which the size computed below
    // relies on.
    if (right <= left || bottom <= top || left < 0 || top < 0) {
      p_.script.Report(p_.report, Severity::Error, ins,
                       "the digit cell (" + std::to_string(left) + ", " + std::to_string(top) + ", " +
                           std::to_string(right) + ", " + std::to_string(bottom) +
                           ") is empty or starts left of or above the strip");
      continue;
    }
    const auto strips = overlays_.find(n.immediate);
    if (strips == overlays_.end()) {
      if (!overlayByVariable_) {
        p_.script.Report(
            p_.report, Severity::Error, ins,
            "it draws with overlay " + std::to_string(n.immediate) + ", which no LoadOverlay loads");
      }
      continue;
    }
    // With left 10 and right 26 a cell is 16 wide: digit 9 starts at 10 + 9 x 16 = 154 and ends at
    // 170, which is 10 + 10 x 16. A strip 170 wide passes, one of 169 is reported. Cells move only
    // sideways, so the height needed is just bottom.
    const std::int32_t needWidth = left + 10 * (right - left);
    // Which load is in effect when the number is drawn is not tracked, so every strip loaded at
    // this index must be large enough, and each short one gets its own message.
    for (const auto& [load, strip] : strips->second) {
      if (strip.width >= needWidth && strip.height >= bottom) continue;
      p_.script.Report(p_.report, Severity::Error, ins,
                       "the digit strip of overlay " + std::to_string(n.immediate) + " (" +
                           Named(load->operands[1].text) + ", loaded at " + ScriptAddress(load->start) +
                           ") is " + SizeText(strip) + ", but ten cells of " + std::to_string(right - left) +
                           "x" + std::to_string(bottom - top) + " from (" + std::to_string(left) + ", " +
                           std::to_string(top) + ") need " + std::to_string(needWidth) + "x" +
                           std::to_string(bottom));
    }
  }
}

void PictureChecks::CheckWindowFiles() {
  const IniFile& ini = p_.ini;
  const std::string_view s = ini::kMainSection;
  const std::string mask = ini.String(s, ini::wnd_MskFile);
  if (!mask.empty()) {
    // Uses Load and not Check, because the message belongs to a line of install.ini and there is
    // no instruction to attach it to.
    const Picture& picture = Load(mask);
    const int line = ini.Line(s, ini::wnd_MskFile.key);
    if (!picture.Loaded()) {
      p_.report.Error(
          ini.file, line,
          "wnd_MskFile " + Named(mask) +
              (picture.status == graphics::BitmapStatus::Missing
                   ? std::string(" is not in setup_res")
                   : " does not load: " + std::string(graphics::BitmapStatusText(picture.status))) +
              "; the window stays rectangular");
    } else if (picture.width != p_.windowWidth || picture.height != p_.windowHeight) {
      p_.report.Error(ini.file, line,
                      "wnd_MskFile " + Named(mask) + " is " + SizeText(picture) + ", but the window is " +
                          std::to_string(p_.windowWidth) + "x" + std::to_string(p_.windowHeight) +
                          " (wnd_siz_x, wnd_siz_y): the shape cuts the window wrongly");
    }
  }
  for (const settings::StringKey* key : {&ini::CURSOR, &ini::ICON}) {
    const std::string name = ini.String(s, *key);
    if (name.empty()) continue;
    // The cursor and the icon are only looked up, not decoded; a folder of that name counts as
    // missing.
    const auto found = p_.files.Attributes(
        p_.DrivePath(p_.discs.front(), std::string(kResourceFolder) + "\\" + name).c_str());
    if (!found || found->folder) {
      p_.report.Error(ini.file, ini.Line(s, key->key),
                      std::string(key->key) + " " + Named(name) + " is not in setup_res");
    }
  }
}

void PictureChecks::Run() {
  // Operand indices count from 0. The two loads have the overlay or picture index first, then
  // picture and mask; the wipes have no picture, and the two ending in All take the mask as their
  // first operand.
  const PictureOperands uses[] = {
      {NamedOpcode("LoadPicture"), 1, 2, false}, {NamedOpcode("LoadOverlay"), 1, 2, false},
      {NamedOpcode("MaskWipe"), -1, 1, true},    {NamedOpcode("InvertedMaskWipe"), -1, 1, true},
      {NamedOpcode("MaskWipeAll"), -1, 0, true}, {NamedOpcode("InvertedMaskWipeAll"), -1, 0, true},
  };
  for (const RawInstruction& ins : p_.script.reached) {
    for (const PictureOperands& use : uses) {
      if (ins.info == use.op) CheckUse(ins, use);
    }
  }
  // Has to follow the whole loop: overlays_ must be complete, as a ShowNumber can stand at a lower
  // address than the LoadOverlay that serves it.
  CheckNumbers();
  CheckWindowFiles();
}

}  // namespace

void CheckPictures(Product& product) { PictureChecks(product).Run(); }

}  // namespace ostrel::tools
