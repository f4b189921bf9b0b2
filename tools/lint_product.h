// The product a lint run checks, as its checks share it: the discs, the
// files service over them, install.ini read line by line, the script's code
// and the titles. Only the linter's own units include this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "settings/ini_keys.h"
#include "tools/lint_report.h"
#include "tools/lint_script.h"

namespace ostrel::tools {

// One disc, mapped as its own drive: the first disc D:, the next E:, ...
struct Disc {
  int number = 1;    // 1 for the first disc
  std::string host;  // the folder as given (the installer's folder on that disc)
  char drive = 'D';
  std::optional<std::string> mark;  // what the disc-mark file begins with (up to 260 bytes)
};

struct IniKey {
  std::string name;
  std::string value;  // whole, before any buffer cuts it
  int line = 0;
};

struct IniSection {
  std::string name;
  int line = 0;
  std::vector<IniKey> keys;  // the first of each name
};

// install.ini as the program reads it: the first section of each name and,
// in it, the first key of each name, with their lines.
class IniFile {
 public:
  bool present = false;
  std::string file;
  std::vector<IniSection> sections;

  const IniSection* Section(std::string_view name) const;
  const IniKey* Key(std::string_view section, std::string_view key) const;
  // The value, or the default when the key is missing.
  std::string String(std::string_view section, const settings::StringKey& key) const;
  std::string String(std::string_view section, std::string_view key) const;
  std::int32_t Int(std::string_view section, std::string_view key, std::int32_t def) const;
  // The key's line; without the key, the line of its section; else 0.
  int Line(std::string_view section, std::string_view key) const;
};

struct Title {
  int index = 0;
  std::string section;
  int line = 0;                                   // of its InstNo_%d
  bool present = false;                           // install.ini has the section
  std::string folder;                             // GAME_FOLDER
  std::vector<IniKey> discNames, files, folders;  // entries that exist, up to their counts
  std::optional<IniKey> koeFolder, bgmFolder;     // folders of the parts the title has
  std::int32_t koeSize = 0, bgmSize = 0;
  // Folders named without their size: the part is never copied, and the
  // size to write is measured on the discs.
  std::optional<IniKey> unsizedKoeFolder, unsizedBgmFolder;
  std::optional<std::int32_t> gameSize;  // GAME_SIZE; none: the fixed size counts
  std::vector<std::size_t> discs;        // indices of the discs its disc names match
  bool allDiscsFound = true;             // every disc name matches a disc
};

struct Product {
  platform::Files& files;
  LintReport& report;
  std::vector<Disc> discs;
  IniFile ini;
  ScriptCode script;
  std::vector<Title> titles;
  bool titleCountValid = true;  // InstNo_COUNT is one the program takes
  std::int32_t windowWidth = 640, windowHeight = 480;

  // "D:\GAME\a.dat": a path of the disc in drive form (relative is CP932).
  std::string DrivePath(const Disc& disc, std::string_view relative) const;
  // The host path messages name: "disc/GAME/a.dat".
  std::string HostName(const Disc& disc, std::string_view relative) const;
  // "disc 2 (path)"
  std::string DiscName(const Disc& disc) const;
  // A value of the product's files (CP932) quoted for a message (UTF-8).
  static std::string Quote(std::string_view cp932);
};

// install.ini: sections, keys, their types and buffers, the counts and the
// titles (filled in here), the settings of the window and the DirectX setup.
void CheckIniFile(Product& product, std::string_view text);
// The pictures and masks of the script, the digit strips, the window mask,
// the cursor and the icon.
void CheckPictures(Product& product);
// The disc marks and names, the files and folders each title copies, their
// sizes and the length of their names once installed, the document, the
// DirectX setup, and what the script's install opcodes ask of install.ini.
void CheckDiscs(Product& product);
// The first disc's autorun.inf, when it has one: the program and the icon
// it names are on the disc.
void CheckAutorun(Product& product);

}  // namespace ostrel::tools
