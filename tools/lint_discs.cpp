// The linter's checks of the discs against install.ini: the disc marks and
// the names that must find them, each file and folder a title copies, the
// sizes the menu shows against the files, and each name once it is joined
// with the install folder; with them what the script's install opcodes need
// of install.ini.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "core/ascii.h"
#include "settings/ini_keys.h"
#include "settings/profile.h"
#include "tools/lint_product.h"

namespace ostrel::tools {
namespace {

namespace ini = settings::ini;
using script::RawInstruction;

// The folder the install menu proposes, the Windows drive's Program Files;
// INSTALL_PATH is appended to it as it stands.
constexpr std::string_view kDefaultInstallRoot = "C:\\Program Files";
// A path buffer holds 259 bytes and its terminating 0.
constexpr std::size_t kMaxPath = 259;
// A size more than this many percent off the files is worth a word.
constexpr std::uint64_t kSizeTolerancePercent = 5;
// Sizes in install.ini count units of 1000 bytes, not 1024.
constexpr std::uint64_t kUnitBytes = 1000;

// Units as the dialogs show gigabytes: truncated hundredths.
std::string Gigabytes(std::uint64_t units) {
  // A million units make one gigabyte: 4567890 units give 4 and, from the remainder 567890 /
  // 10000, 56, so "4.56 GB".
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%02llu GB", static_cast<unsigned long long>(units / 1000000),
                static_cast<unsigned long long>(units % 1000000 / 10000));
  return text;
}

// An empty parent adds no backslash, so a title without a folder of its own gives paths relative
// to the disc's folder.
std::string Join(std::string_view parent, std::string_view child) {
  if (parent.empty()) return std::string(child);
  return std::string(parent) + "\\" + std::string(child);
}

// Works from the right, so an inserted comma never shifts a position still to come: 1234567
// becomes 1234,567 and then 1,234,567.
std::string WithThousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
    digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

// Opcodes that need a disc to be recognised; when the script reaches one of them, an empty
// DISK_MARK is an error even if no title names a disc.
constexpr const char* kDiscOperations[] = {"InstallMenu",  "UninstallMenu", "StopPrompt", "StartTitle",
                                           "ShowDocument", "AskTitleDisc",  "AskGameDisc"};

// What one listed name is on one disc.
enum class Found { Nothing, File, Folder };

// What a listed folder holds over the title's discs together, files directly in it only.
struct Folder {
  std::uint64_t bytes = 0;
  std::string longestName;  // the longest name it holds (CP932)
};

// One run of the checks over a product. It reports through the product and also writes to it:
// ReadMarks sets each disc's mark, and CheckDiscNames sets each title's discs and allDiscsFound,
// which the later file checks rely on.
class DiscChecks {
 public:
  explicit DiscChecks(Product& p) : p_(p), ini_(p.ini) {}
  void Run();

 private:
  void Error(int line, const std::string& text) { p_.report.Error(ini_.file, line, text); }
  void Warning(int line, const std::string& text) { p_.report.Warning(ini_.file, line, text); }

  // Looks relative up on the disc's mapped drive, so names are matched by the same file layer that
  // reads the files.
  Found What(const Disc& disc, const std::string& relative) const;
  // The discs whose mark begins with name.
  std::vector<std::size_t> DiscsNamed(std::string_view name) const;
  std::string DiscList(const std::vector<std::size_t>& discs) const;
  // Whether an instruction the script can reach has this opcode; code that is never reached does
  // not count.
  bool ScriptUses(const char* opcode) const;

  void ReadMarks();
  void CheckDiscNames();
  void CheckNamedDisc(const settings::StringKey& key, std::string_view section);
  void CheckTitleFiles(Title& title);
  // Where a listed entry is: reports a file or folder that the install would
  // not find on the title's discs; the discs of the title that hold it.
  std::vector<std::size_t> Locate(const Title& title, const IniKey& entry, Found want);
  std::optional<Folder> CheckFolder(const Title& title, const IniKey& entry);
  // A size of install.ini against the bytes its files hold: missing (none)
  // or more than 5 % off is worth a warning that names the value to write.
  void CheckSize(const Title& title, const char* key, std::optional<std::int32_t> given,
                 const std::string& holder, std::uint64_t bytes);
  // A voice or music folder named without its size: what it would hold.
  void CheckUnsizedPart(const Title& title, const settings::IntKey& sizeKey, const IniKey& folderKey,
                        const char* what);
  std::optional<std::uint64_t> FileBytes(const Title& title, const IniKey& entry,
                                         const std::vector<std::size_t>& discs) const;
  void CheckLength(int line, const std::string& what, const std::string& installed);
  void CheckExeName();
  void CheckDocument();
  void CheckDirectX();
  void CheckScriptUses();

  Product& p_;
  const IniFile& ini_;
  // The default root with INSTALL_PATH appended, in CP932; the base of each length check.
  std::string installFolder_;
  // The name of the mark file, DISK_MARK. While it is empty no disc gets a mark here, and checks
  // by disc name are skipped.
  std::string diskMark_;
};

Found DiscChecks::What(const Disc& disc, const std::string& relative) const {
  const auto attributes = p_.files.Attributes(p_.DrivePath(disc, relative).c_str());
  if (!attributes) return Found::Nothing;
  return attributes->folder ? Found::Folder : Found::File;
}

// Gives indices into the product's discs, not disc numbers. The comparison is by exact bytes from
// the start of the mark: the name GAME finds the marks GAME and GAME_2, but not game. A disc
// without a mark is never found.
std::vector<std::size_t> DiscChecks::DiscsNamed(std::string_view name) const {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < p_.discs.size(); ++i) {
    const std::optional<std::string>& mark = p_.discs[i].mark;
    // The disc prompt compares the mark with the name over the name's length.
    if (mark && mark->size() >= name.size() && mark->compare(0, name.size(), name) == 0) found.push_back(i);
  }
  return found;
}

// Two discs are joined as "a and b", three as "a, b and c".
std::string DiscChecks::DiscList(const std::vector<std::size_t>& discs) const {
  std::string out;
  for (std::size_t i = 0; i < discs.size(); ++i) {
    if (i > 0) out += i + 1 == discs.size() ? " and " : ", ";
    out += p_.DiscName(p_.discs[discs[i]]);
  }
  return out;
}

bool DiscChecks::ScriptUses(const char* opcode) const {
  // Decoded instructions point at their opcode's info, so comparing pointers is enough to tell
  // opcodes apart.
  const script::OpcodeInfo* op = NamedOpcode(opcode);
  return std::any_of(p_.script.reached.begin(), p_.script.reached.end(),
                     [&](const RawInstruction& ins) { return ins.info == op; });
}

// A disc whose mark file is missing or unreadable keeps no mark, which is different from an empty
// mark; CheckDiscNames uses that to hold back follow-on messages.
void DiscChecks::ReadMarks() {
  diskMark_ = ini_.String(ini::kMainSection, ini::DISK_MARK);
  if (diskMark_.empty()) return;
  for (Disc& disc : p_.discs) {
    std::vector<std::uint8_t> bytes;
    if (What(disc, diskMark_) != Found::File ||
        !p_.files.ReadAll(p_.DrivePath(disc, diskMark_).c_str(), bytes)) {
      p_.report.Error(p_.HostName(disc, diskMark_), 0,
                      disc.number == 1
                          ? "the disc-mark file (DISK_MARK) is missing: the installer asks for its own "
                            "disc before every install, uninstall and start, and never finds it"
                          : "the disc-mark file (DISK_MARK) is missing: no disc prompt finds this disc");
      continue;
    }
    // The prompt reads up to 260 bytes from the start of the file.
    bytes.resize(std::min<std::size_t>(bytes.size(), kTextSize));
    disc.mark = std::string(bytes.begin(), bytes.end());
  }
}

// For a setting that names one disc by its mark. An empty name or an empty DISK_MARK is passed
// over here, as neither leaves anything to compare.
void DiscChecks::CheckNamedDisc(const settings::StringKey& key, std::string_view section) {
  const std::string name = ini_.String(section, key);
  if (name.empty() || diskMark_.empty()) return;
  if (DiscsNamed(name).empty()) {
    Error(ini_.Line(section, key.key), std::string(key.key) + " \"" + Product::Quote(name) +
                                           "\" begins the mark of none of the discs given");
  }
}

// Matches each title's disc names to the discs given and records the result in the title. It needs
// the marks from ReadMarks and has to run before CheckTitleFiles, which looks for files on the
// discs recorded here.
void DiscChecks::CheckDiscNames() {
  const bool discsNamed =
      std::any_of(p_.titles.begin(), p_.titles.end(), [](const Title& t) { return !t.discNames.empty(); });
  // The operations that look for the installer's disc or ask for another.
  const bool engineUsed = std::any_of(std::begin(kDiscOperations), std::end(kDiscOperations),
                                      [&](const char* op) { return ScriptUses(op); });
  if (diskMark_.empty()) {
    // Without a mark file an error is due only if something would look for a disc. Either way the
    // function ends here, so titles gain no discs and no names are compared.
    if (discsNamed || engineUsed) {
      Error(ini_.Line(ini::kMainSection, ini::DISK_MARK.key),
            "DISK_MARK is empty: the disc checks then look for the disc's folder itself as the mark, "
            "which is no file, and never find a disc");
    }
    return;
  }
  // A disc without its mark was reported; the names that then find no disc
  // are no news.
  const bool everyDiscMarked =
      std::all_of(p_.discs.begin(), p_.discs.end(), [](const Disc& d) { return d.mark.has_value(); });
  for (Title& title : p_.titles) {
    for (const IniKey& name : title.discNames) {
      const std::vector<std::size_t> found = DiscsNamed(name.value);
      if (found.empty()) {
        // Set even when no message is given, so the later checks know that this title's list of
        // discs is incomplete.
        title.allDiscsFound = false;
        if (everyDiscMarked) {
          Error(name.line, name.name + " \"" + Product::Quote(name.value) +
                               "\" begins the mark of none of the discs given");
        }
      } else if (found.size() > 1) {
        Warning(name.line, name.name + " \"" + Product::Quote(name.value) + "\" begins the marks of " +
                               DiscList(found) + ": the prompt takes whichever is in the drive");
      }
      // Two names may begin the same mark; each disc is recorded once, or its files would be
      // counted and reported twice.
      for (std::size_t d : found) {
        if (std::find(title.discs.begin(), title.discs.end(), d) == title.discs.end()) {
          title.discs.push_back(d);
        }
      }
    }
  }
  CheckNamedDisc(ini::GameDiscName, ini::kMainSection);
  // DirectX_Disc matters only when DIRECTX_SETUP is 1; with another value its name is not checked.
  const bool directx = ini_.Int(ini::kDirectXSection, ini::DIRECTX_SETUP.key, ini::DIRECTX_SETUP.def) == 1;
  if (directx) CheckNamedDisc(ini::DirectX_Disc, ini::kDirectXSection);
}

// Looks on all the discs, not just the title's, so that the message can tell a file on the wrong
// disc from one that is nowhere. Finds of the wanted kind on the title's discs are returned, and
// an empty result means that an error has been reported.
std::vector<std::size_t> DiscChecks::Locate(const Title& title, const IniKey& entry, Found want) {
  const std::string relative = Join(title.folder, entry.value);
  std::vector<std::size_t> onTitleDiscs, elsewhere;
  bool otherKind = false;
  for (std::size_t d = 0; d < p_.discs.size(); ++d) {
    const Found found = What(p_.discs[d], relative);
    if (found == Found::Nothing) continue;
    if (found != want) {
      // A file where a folder is wanted, or the reverse, is remembered but not counted as found.
      // It decides the message only if no disc holds the right kind.
      otherKind = true;
      continue;
    }
    const bool ofTitle = std::find(title.discs.begin(), title.discs.end(), d) != title.discs.end();
    (ofTitle ? onTitleDiscs : elsewhere).push_back(d);
  }
  const std::string what = entry.name + " \"" + Product::Quote(entry.value) + "\"";
  // A folder is listed on each disc, so its files may spread over several
  // (CheckFolder looks at the files); a file on two is copied twice.
  if (onTitleDiscs.size() > 1 && want == Found::File) {
    Warning(entry.line, what + " is on " + DiscList(onTitleDiscs) + ": it is copied, and logged, from each");
  } else if (onTitleDiscs.empty() && !elsewhere.empty()) {
    // This case comes before the wrong-kind one: an entry of the right kind on another disc is the
    // closer match to what was meant.
    Error(entry.line, what + " is on " + DiscList(elsewhere) + ", which none of [" +
                          Product::Quote(title.section) +
                          "]'s DISK_NAME entries names: the install never copies it");
  } else if (onTitleDiscs.empty() && otherKind) {
    Error(entry.line, what + (want == Found::File ? " is a folder: list a folder as FOLDER_NAME"
                                                  : " is a file: list a file as FILE_NAME"));
  } else if (onTitleDiscs.empty()) {
    Error(entry.line, what + " is on none of the discs (looked for as \"" + Product::Quote(relative) +
                          "\"): the install skips it without a word");
  }
  return onTitleDiscs;
}

// Adds up the files of one listed folder over the title's discs and finds its longest name for the
// length check. None means that Locate found it on no disc of the title and has reported that; an
// empty folder still gives a result, with 0 bytes.
std::optional<Folder> DiscChecks::CheckFolder(const Title& title, const IniKey& entry) {
  const std::vector<std::size_t> discs = Locate(title, entry, Found::Folder);
  if (discs.empty()) return std::nullopt;
  Folder folder;
  const std::string relative = Join(title.folder, entry.value);
  // By name without case: the name as the first disc holding it writes it, and the discs.
  std::map<std::string, std::pair<std::string, std::vector<std::size_t>>> copies;
  for (std::size_t d : discs) {
    std::vector<platform::FolderEntry> listing;
    p_.files.List(p_.DrivePath(p_.discs[d], relative).c_str(), listing);
    for (const platform::FolderEntry& e : listing) {
      if (!e.folder) {
        std::string key(e.name.view());
        // Lower case makes DATA.BIN on one disc and data.bin on another the same key, since the
        // installed names differ only in case.
        for (char& c : key) c = AsciiLower(c);
        auto& copy = copies[key];
        // Keeps the spelling of the first disc for the message, as the key itself is in lower
        // case.
        if (copy.second.empty()) copy.first = std::string(e.name.view());
        copy.second.push_back(d);
      }
      if (e.folder) {
        // Reported for each subfolder on each disc. The subfolder's contents are not read, so they
        // count neither towards the size nor towards the longest name.
        Error(entry.line,
              entry.name + " \"" + Product::Quote(entry.value) + "\" holds the folder \"" +
                  Product::Quote(e.name.view()) + "\" on " + p_.DiscName(p_.discs[d]) +
                  ": folders are copied one level deep, and the install stops there with a copy failure");
        continue;
      }
      // A file on two discs adds its size twice, in step with the install, which copies it from
      // each.
      folder.bytes += e.size;
      if (e.name.size() > folder.longestName.size()) folder.longestName = std::string(e.name.view());
    }
  }
  // One warning covers all the repeated files: it names the first in key order and counts the
  // rest, so three repeated files read as one name "and 2 more are". The discs listed are those of
  // the named file.
  const auto twice =
      std::find_if(copies.begin(), copies.end(), [](const auto& c) { return c.second.second.size() > 1; });
  if (twice != copies.end()) {
    const auto count =
        std::count_if(copies.begin(), copies.end(), [](const auto& c) { return c.second.second.size() > 1; });
    Warning(entry.line,
            entry.name + " \"" + Product::Quote(entry.value) + "\": its file \"" +
                Product::Quote(twice->second.first) + "\"" +
                (count > 1 ? " and " + std::to_string(count - 1) + " more are" : std::string(" is")) +
                " on " + DiscList(twice->second.second) + ": copied, and logged, from each");
  }
  return folder;
}

// Compares a size given in units with the bytes found. Callers pass the bytes only once the files
// they cover were located, as a partial sum would suggest a wrong value.
void DiscChecks::CheckSize(const Title& title, const char* key, std::optional<std::int32_t> given,
                           const std::string& holder, std::uint64_t bytes) {
  const int line = ini_.Line(title.section, key);
  // Rounds up, so the suggested value never falls short of the files: 1500001 bytes give 1501
  // units.
  const std::uint64_t units = (bytes + kUnitBytes - 1) / kUnitBytes;
  const std::string write = ": write " + std::string(key) + "=" + std::to_string(units);
  if (!given) {
    Warning(line, "[" + Product::Quote(title.section) + "] has no " + key +
                      ", so the menu counts its game as " + WithThousands(ini::GAME_SIZE.def) + " units (" +
                      Gigabytes(ini::GAME_SIZE.def) + "); its files and folders hold " +
                      WithThousands(bytes) + " bytes" + write);
    return;
  }
  const std::uint64_t stated = static_cast<std::uint64_t>(*given) * kUnitBytes;
  // Subtracts the smaller from the larger, because the values are unsigned and a negative
  // difference would wrap.
  const std::uint64_t off = stated > bytes ? stated - bytes : bytes - stated;
  // Multiplying instead of dividing keeps the limit exact. For 2000000 bytes, a given 1900 is
  // 100000 off, and 10000000 <= 10000000 passes; 1899 is 101000 off and gets the warning. With 0
  // bytes only a stated 0 passes.
  if (off * 100 <= kSizeTolerancePercent * bytes) return;
  const std::string is = std::string(key) + " is " + std::to_string(*given);
  // Has to come before the percentage below, which divides by bytes.
  if (bytes == 0) {
    Warning(line, is + ", but " + holder + " hold no data" + write);
    return;
  }
  // Adding half of bytes before the division rounds the percentage to the nearest whole number:
  // 149000 off 2000000 is 7.45 % and shows as 7.
  Warning(line, is + " (units of 1000 bytes), but " + holder + " hold " + WithThousands(bytes) + " bytes, " +
                    std::to_string(units) + " units: " + std::to_string((off * 100 + bytes / 2) / bytes) +
                    " % off" + write);
}

// The folder is named but has no size, so the install leaves it out. The warning depends on what
// the discs hold: with data there it suggests the size to write, at the size key's line; otherwise
// it only says that the folder is never copied, at the folder's line.
void DiscChecks::CheckUnsizedPart(const Title& title, const settings::IntKey& sizeKey,
                                  const IniKey& folderKey, const char* what) {
  const std::string relative = Join(title.folder, folderKey.value);
  std::optional<std::uint64_t> bytes;
  if (title.allDiscsFound) {
    for (std::size_t d : title.discs) {
      std::vector<platform::FolderEntry> listing;
      if (What(p_.discs[d], relative) != Found::Folder ||
          !p_.files.List(p_.DrivePath(p_.discs[d], relative).c_str(), listing)) {
        continue;
      }
      // The first disc that lists the folder turns none into 0, and further discs add to the sum.
      // Files in subfolders are not counted.
      bytes = bytes.value_or(0);
      for (const platform::FolderEntry& e : listing) *bytes += e.folder ? 0 : e.size;
    }
  }
  const std::string never =
      std::string(folderKey.name) + " \"" + Product::Quote(folderKey.value) + "\" is never copied";
  if (!bytes || *bytes == 0) {
    Warning(folderKey.line, never + ": with " + sizeKey.key + " 0 the title has no " + what + " part");
    return;
  }
  Warning(ini_.Line(title.section, sizeKey.key),
          "[" + Product::Quote(title.section) + "] has no " + sizeKey.key + ", so it has no " + what +
              " part and " + never + "; the folder holds " + WithThousands(*bytes) + " bytes: write " +
              sizeKey.key + "=" + std::to_string((*bytes + kUnitBytes - 1) / kUnitBytes));
}

// Takes the size from the first of the discs Locate returned, so a file found on two discs counts
// once here. None, for a file that was not found, makes the caller give up the game's total.
std::optional<std::uint64_t> DiscChecks::FileBytes(const Title& title, const IniKey& entry,
                                                   const std::vector<std::size_t>& discs) const {
  if (discs.empty()) return std::nullopt;
  const auto attributes =
      p_.files.Attributes(p_.DrivePath(p_.discs[discs.front()], Join(title.folder, entry.value)).c_str());
  if (!attributes) return std::nullopt;
  return attributes->size;
}

void DiscChecks::CheckLength(int line, const std::string& what, const std::string& installed) {
  // The length is in CP932 bytes, not characters, so a two-byte character counts as two. Exactly
  // 259 bytes still fits, as the terminating 0 has its own place.
  if (installed.size() <= kMaxPath) return;
  Error(line, what + " would be " + std::to_string(installed.size()) + " bytes once installed in \"" +
                  Product::Quote(installFolder_) + "\", more than the " + std::to_string(kMaxPath) +
                  " a path holds: \"" + Product::Quote(installed) + "\"");
}

// Checks one title's installed names, then its files on the discs, then its sizes. The length
// checks of install.log, the save folder and listed files need only install.ini, so they run even
// when the title's discs were not found.
void DiscChecks::CheckTitleFiles(Title& title) {
  const std::string& s = title.section;
  const std::string target = Join(installFolder_, title.folder);
  // Without a folder of its own the title installs straight into the install folder, so the line
  // to shorten is INSTALL_PATH's rather than GAME_FOLDER's.
  CheckLength(title.folder.empty() ? ini_.Line(ini::kMainSection, ini::INSTALL_PATH.key)
                                   : ini_.Line(s, ini::GAME_FOLDER.key),
              "[" + Product::Quote(s) + "]'s install.log", Join(target, "install.log"));
  const std::string save = ini_.String(ini::kMainSection, ini::SAV_FOLDER_NAME);
  if (!save.empty()) {
    CheckLength(ini_.Line(ini::kMainSection, ini::SAV_FOLDER_NAME.key),
                "[" + Product::Quote(s) + "]'s save folder", Join(target, save));
  }
  for (const IniKey& file : title.files) {
    CheckLength(file.line, file.name, Join(target, file.value));
  }
  // When a disc name finds no disc, where the title's files are says nothing
  // more than that message did. The game is measured only when every file
  // and folder it lists was found: else that message is the news.
  const bool located = title.allDiscsFound && !title.discs.empty();
  std::optional<std::uint64_t> gameBytes;
  if (located) gameBytes = 0;
  for (const IniKey& file : title.files) {
    if (!located) continue;
    // Locate runs for each file, even after the total has been given up, so each missing file gets
    // its own message.
    const std::optional<std::uint64_t> bytes = FileBytes(title, file, Locate(title, file, Found::File));
    // Once one size is unknown the total stays none for the rest of the loop, and the folders
    // below cannot bring it back.
    gameBytes = bytes && gameBytes ? std::optional(*gameBytes + *bytes) : std::nullopt;
  }
  // Shared by the game, voice and music folders: finds the folder, then checks the installed path
  // of its longest file name. If that one fits, the others in the folder fit too, since they share
  // the same parent path.
  auto folderChecks = [&](const IniKey& entry) -> std::optional<Folder> {
    if (!located) return std::nullopt;
    std::optional<Folder> folder = CheckFolder(title, entry);
    // An empty name means that no files were found in the folder, so there is no path to measure.
    if (folder && !folder->longestName.empty()) {
      CheckLength(entry.line,
                  entry.name + " \"" + Product::Quote(entry.value) + "\": its file \"" +
                      Product::Quote(folder->longestName) + "\"",
                  Join(Join(target, entry.value), folder->longestName));
    }
    return folder;
  };
  for (const IniKey& entry : title.folders) {
    const std::optional<Folder> folder = folderChecks(entry);
    gameBytes = folder && gameBytes ? std::optional(*gameBytes + folder->bytes) : std::nullopt;
  }
  // Reached with 0 bytes when a located title lists no files or folders, so a stated game size is
  // then reported as holding no data.
  if (gameBytes) {
    CheckSize(title, ini::GAME_SIZE.key, title.gameSize, "[" + Product::Quote(s) + "]'s files and folders",
              *gameBytes);
  }
  auto partName = [](const IniKey& key) { return key.name + " \"" + Product::Quote(key.value) + "\""; };
  // Voice and music are measured apart from the game, each against its own size key, so a missing
  // voice folder does not hold back the check of the game's size.
  if (title.koeFolder) {
    if (const auto folder = folderChecks(*title.koeFolder)) {
      CheckSize(title, ini::KOE_SIZE.key, title.koeSize, partName(*title.koeFolder) + "'s files",
                folder->bytes);
    }
  }
  if (title.bgmFolder) {
    if (const auto folder = folderChecks(*title.bgmFolder)) {
      CheckSize(title, ini::BGM_SIZE.key, title.bgmSize, partName(*title.bgmFolder) + "'s files",
                folder->bytes);
    }
  }
  // These run even when the title's discs were not found; the folder's size is then left out of
  // the message.
  if (title.unsizedKoeFolder) CheckUnsizedPart(title, ini::KOE_SIZE, *title.unsizedKoeFolder, "voice");
  if (title.unsizedBgmFolder) CheckUnsizedPart(title, ini::BGM_SIZE, *title.unsizedBgmFolder, "music");
}

// StartTitle runs EXE_NAME in the title's installed folder: some file the
// title copies has to be it.
void DiscChecks::CheckExeName() {
  const std::string exe = ini_.String(ini::kMainSection, ini::EXE_NAME);
  const int line = ini_.Line(ini::kMainSection, ini::EXE_NAME.key);
  // An empty EXE_NAME matters only if the script reaches StartTitle.
  if (exe.empty()) {
    if (ScriptUses("StartTitle")) Error(line, "EXE_NAME is empty, but the script's StartTitle starts it");
    return;
  }
  for (const Title& title : p_.titles) {
    // A title whose discs are not all known is passed over, as its files cannot be looked for and
    // the disc name has been dealt with already.
    if (!title.present || !title.allDiscsFound || title.discs.empty()) continue;
    // A listed file counts by its name in install.ini alone; whether a disc holds it was the
    // business of CheckTitleFiles.
    bool copied = std::any_of(title.files.begin(), title.files.end(),
                              [&](const IniKey& f) { return EqualsIgnoringAsciiCase(f.value, exe); });
    for (const IniKey& folder : title.folders) {
      // The backslash keeps the folder "bin" from matching "bin2\game.exe"; with EXE_NAME
      // "bin\game.exe" the prefix "bin\" matches and the file is then looked for on the discs.
      const std::string prefix = folder.value + "\\";
      // An EXE_NAME no longer than the prefix has no file name after the folder, so it cannot be a
      // file in it.
      if (exe.size() <= prefix.size() ||
          !EqualsIgnoringAsciiCase(std::string_view(exe).substr(0, prefix.size()), prefix)) {
        continue;
      }
      for (std::size_t d : title.discs) {
        copied = copied || What(p_.discs[d], Join(title.folder, exe)) == Found::File;
      }
    }
    if (!copied) {
      Warning(line, "[" + Product::Quote(title.section) + "] copies no EXE_NAME \"" + Product::Quote(exe) +
                        "\": starting it would find nothing to run");
    }
  }
}

void DiscChecks::CheckDocument() {
  const std::string document = ini_.String(ini::kMainSection, ini::DOCUMENT);
  if (document.empty()) {
    // With no document the fault shows at each reachable ShowDocument, so the messages go to those
    // script lines; a script that never shows a document gets none.
    for (const RawInstruction& ins : p_.script.reached) {
      if (ins.info == NamedOpcode("ShowDocument")) {
        p_.script.Report(p_.report, Severity::Error, ins,
                         "DOCUMENT in install.ini names no document to show");
      }
    }
    return;
  }
  // Only the first disc is searched, because setup_res stands there.
  if (What(p_.discs.front(), Join("setup_res", document)) != Found::File) {
    Error(ini_.Line(ini::kMainSection, ini::DOCUMENT.key),
          "DOCUMENT \"" + Product::Quote(document) + "\" is not in setup_res");
  }
}

// Looks for the DirectX setup program on the discs that DirectX_Disc names, or on all of them when
// there is no disc name or no mark file to tell them apart. One disc holding it is enough.
void DiscChecks::CheckDirectX() {
  const std::string exe = ini_.String(ini::kDirectXSection, ini::DIRECTX_EXE);
  if (exe.empty()) return;
  const std::string discName = ini_.String(ini::kDirectXSection, ini::DirectX_Disc);
  std::vector<std::size_t> discs;
  if (discName.empty() || diskMark_.empty()) {
    for (std::size_t d = 0; d < p_.discs.size(); ++d) discs.push_back(d);
  } else {
    // If the name finds no disc this list is empty and the program counts as missing, even if
    // another disc holds it.
    discs = DiscsNamed(discName);
  }
  const bool there = std::any_of(discs.begin(), discs.end(),
                                 [&](std::size_t d) { return What(p_.discs[d], exe) == Found::File; });
  if (!there) {
    Error(
        ini_.Line(ini::kDirectXSection, ini::DIRECTX_EXE.key),
        "DIRECTX_EXE \"" + Product::Quote(exe) + "\" is on none of the discs" +
            (discName.empty() ? std::string() : " DirectX_Disc \"" + Product::Quote(discName) + "\" names"));
  }
}

// The title numbers the script gives StartTitle and AskTitleDisc.
void DiscChecks::CheckScriptUses() {
  // Looked up once and compared by pointer with each reachable instruction below.
  const script::OpcodeInfo* startTitle = NamedOpcode("StartTitle");
  const script::OpcodeInfo* askTitleDisc = NamedOpcode("AskTitleDisc");
  const script::OpcodeInfo* askGameDisc = NamedOpcode("AskGameDisc");
  for (const RawInstruction& ins : p_.script.reached) {
    if (ins.info == askGameDisc && ini_.String(ini::kMainSection, ini::GameDiscName).empty()) {
      p_.script.Report(p_.report, Severity::Warning, ins,
                       "GameDiscName in install.ini is empty: it asks for nothing");
    }
    // The title number can be read from the instruction only when the operand's selector is 0;
    // with another selector its immediate is not taken as a title number, and nothing is reported.
    if ((ins.info != startTitle && ins.info != askTitleDisc) || ins.operands[0].selector != 0) continue;
    // Without a valid title count the list of titles cannot show that a number is wrong.
    if (!p_.titleCountValid) continue;
    const std::int32_t n = ins.operands[0].immediate;
    // Searches by the title's own index, the N of InstNo_N, not by its position in the list.
    const auto title =
        std::find_if(p_.titles.begin(), p_.titles.end(), [&](const Title& t) { return t.index == n; });
    if (title == p_.titles.end()) {
      p_.script.Report(
          p_.report, Severity::Error, ins,
          "install.ini has no title " + std::to_string(n) + " (InstNo_" + std::to_string(n) + ")");
      continue;
    }
    // AskTitleDisc looks for the disc whose mark begins with the title's section name.
    if (ins.info == askTitleDisc && !diskMark_.empty() && DiscsNamed(title->section).empty()) {
      p_.script.Report(
          p_.report, Severity::Error, ins,
          "it asks for the disc of [" + Product::Quote(title->section) +
              "], whose mark begins with the section's name, and none of the discs given has it");
    }
  }
}

// The order is fixed by what each step leaves behind: the install folder for the length checks,
// the marks for matching disc names, and the matched discs for the title files and EXE_NAME.
void DiscChecks::Run() {
  // No backslash is put between the two, so an INSTALL_PATH of "\Studio\Game" gives "C:\Program
  // Files\Studio\Game".
  installFolder_ = std::string(kDefaultInstallRoot) + ini_.String(ini::kMainSection, ini::INSTALL_PATH);
  ReadMarks();
  CheckDiscNames();
  for (Title& title : p_.titles) {
    // Titles not marked as present are left out of the file checks.
    if (title.present) CheckTitleFiles(title);
  }
  CheckExeName();
  CheckDocument();
  CheckDirectX();
  CheckScriptUses();
}

}  // namespace

// The checker lives for this one call, but the marks and title discs it found stay in product.
void CheckDiscs(Product& product) { DiscChecks(product).Run(); }

}  // namespace ostrel::tools
