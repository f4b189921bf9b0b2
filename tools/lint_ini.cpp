// The linter's checks of install.ini: every section and key the program
// reads, by the key table of the profile reader, and the counts that must
// agree with the entries they count.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/ascii.h"
#include "core/install_job.h"
#include "settings/profile.h"
#include "tools/lint_product.h"

namespace ostrel::tools {
namespace {

namespace ini = settings::ini;
using settings::KeyDescription;
using settings::ProfileNamesEqual;

// Reads install.ini into the product's section list and then judges that list as the program would
// see it. Scan must run first: it keeps only the first of each section and key, so later lookups
// find just what the program reads. Run then collects the section names of the titles, since a
// section's kind depends on them, and compares each key with the key table. Last come the checks
// across keys, which also fill the product's window size and titles. Findings go to the product's
// report, and a faulty value seldom stops the checks that follow.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether an integer value starts with a number, and whether that is all.
enum class NumberForm { None, Leading, Whole };
// An optional sign is skipped, then digits are counted: "-12" is Whole, "12ab" is Leading, and "",
// "+" or "ab" is None.
NumberForm FormOf(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < v.size() && IsDigit(v[i])) ++i;
  // Compared with the place after the sign, so a sign without digits is no number.
  if (i == digits) return NumberForm::None;
  return i == v.size() ? NumberForm::Whole : NumberForm::Leading;
}

// Chooses the rows of the key table that FindKey searches; Unknown matches no row.
enum class SectionKind { Main, DirectX, Title, Debug, Unknown };

// A key of the table the section holds, and for a numbered key its number.
struct KnownKey {
  // Null when the table has no such key for the section.
  const KeyDescription* description = nullptr;
  // Stays -1 for a plain key, as 0 is already a valid entry number.
  int number = -1;
};

bool SectionMatches(const KeyDescription& d, SectionKind kind) {
  switch (kind) {
    case SectionKind::Main:
      return d.section != nullptr && ProfileNamesEqual(d.section, ini::kMainSection);
    case SectionKind::DirectX:
      return d.section != nullptr && ProfileNamesEqual(d.section, ini::kDirectXSection);
    case SectionKind::Title:
      // A title's section gets its name from install.ini itself, so its rows in the table carry no
      // section name.
      return d.section == nullptr;
    case SectionKind::Debug:
      return d.section != nullptr && ProfileNamesEqual(d.section, ini::kDebugSection);
    case SectionKind::Unknown:
      return false;
  }
  return false;
}

// Returns the first row of the right kind that fits the name. A numbered row fits its prefix
// followed by one to four digits. The number alone is returned, so "007" and "7" both give 7;
// callers must compare the spelling themselves.
KnownKey FindKey(std::string_view name, SectionKind kind) {
  for (const KeyDescription& d : settings::AllKeys()) {
    if (!SectionMatches(d, kind)) continue;
    if (d.numbered == nullptr) {
      if (ProfileNamesEqual(name, d.key)) return {&d, -1};
      continue;
    }
    const std::string_view prefix = d.numbered->prefix;
    // The name must be longer than the prefix: the bare prefix is no entry, and the test on length
    // comes first so that the digits below are never empty.
    if (name.size() <= prefix.size() || !ProfileNamesEqual(name.substr(0, prefix.size()), prefix)) continue;
    const std::string_view digits = name.substr(prefix.size());
    // Four digits give at most 9999, so std::stoi below can neither overflow nor throw.
    if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), IsDigit)) continue;
    return {&d, std::stoi(std::string(digits))};
  }
  return {};
}

// Holds references into one Product, which must outlive it. Scan fills the sections that Run and
// the checks read.
class IniChecks {
 public:
  explicit IniChecks(Product& p) : p_(p), ini_(p.ini), report_(p.report) {}

  void Scan(std::string_view text);
  void Run();

 private:
  void Error(int line, const std::string& text) { report_.Error(ini_.file, line, text); }
  void Warning(int line, const std::string& text) { report_.Warning(ini_.file, line, text); }

  SectionKind KindOf(std::string_view section) const;
  void CheckKeys(const IniSection& section, SectionKind kind);
  void CheckValue(const IniKey& key, const KeyDescription& d);
  // The entries 0..count-1 of a numbered key; reports the missing and empty
  // ones at the count's line and those past the count at their own.
  std::vector<IniKey> Entries(const IniSection& section, SectionKind kind,
                              const settings::NumberedKey& numbered, const char* countKey,
                              std::int32_t count);
  void CheckMain();
  void CheckTitles();
  void CheckTitle(Title& title);
  void CheckDirectX();

  Product& p_;
  IniFile& ini_;
  LintReport& report_;
  // The section names that the InstNo_ keys give, filled by Run before its first call of KindOf.
  std::vector<std::string> titleSections_;
};

// Builds the section list from the lines of the text. Repeats are reported and dropped here, so no
// later check has to think of them.
void IniChecks::Scan(std::string_view text) {
  settings::ProfileScanner scanner(text);
  IniSection* current = nullptr;  // null: before any section, or in a repeated one
  for (settings::ProfileLine line; scanner.Next(line);) {
    if (line.kind == settings::ProfileLine::Kind::Section) {
      if (const IniSection* first = ini_.Section(line.name)) {
        Warning(line.number, "[" + Product::Quote(line.name) +
                                 "] again: the program reads only the first, on line " +
                                 std::to_string(first->line) + ", and none of this one");
        // With no current section, the keys of the repeated one are skipped below instead of
        // joining the first.
        current = nullptr;
        continue;
      }
      ini_.sections.push_back({std::string(line.name), line.number, {}});
      // Taken anew after each push_back, which may move the sections and leave an older pointer
      // dangling.
      current = &ini_.sections.back();
      continue;
    }
    if (current == nullptr) {
      // With a section already stored, a null current means a repeated section, whose one warning
      // covers all its keys. Only keys ahead of the first section are reported one by one.
      if (ini_.sections.empty()) {
        Warning(line.number,
                Product::Quote(line.name) + " lies before any section: the program never reads it");
      }
      continue;
    }
    const auto first = std::find_if(current->keys.begin(), current->keys.end(),
                                    [&](const IniKey& k) { return ProfileNamesEqual(k.name, line.name); });
    if (first != current->keys.end()) {
      Warning(line.number, Product::Quote(line.name) + " again in [" + Product::Quote(current->name) +
                               "]: the program reads only the first, on line " + std::to_string(first->line));
      continue;
    }
    current->keys.push_back({std::string(line.name), std::string(line.value), line.number});
  }
}

// The order of the tests decides when names coincide: a title's section that bears the debug
// section's name counts as a title and has its keys checked.
SectionKind IniChecks::KindOf(std::string_view section) const {
  if (ProfileNamesEqual(section, ini::kMainSection)) return SectionKind::Main;
  if (ProfileNamesEqual(section, ini::kDirectXSection)) return SectionKind::DirectX;
  for (const std::string& title : titleSections_) {
    if (ProfileNamesEqual(section, title)) return SectionKind::Title;
  }
  if (ProfileNamesEqual(section, ini::kDebugSection)) return SectionKind::Debug;
  return SectionKind::Unknown;
}

// Goes on after a missing main section, so the remaining sections are still checked; CheckMain and
// CheckTitles then return at once.
void IniChecks::Run() {
  if (ini_.Section(ini::kMainSection) == nullptr) {
    Error(0, "there is no [M_install] section: the program finds no AppName and ends at start");
  }
  const std::int32_t count = ini_.Int(ini::kMainSection, ini::InstNo_COUNT.key, ini::InstNo_COUNT.def);
  // The clamp bounds the loop for a wild count: -3 gives no titles and a huge number stops at
  // kMaxTitles. CheckTitles reports the bad count itself.
  for (std::int32_t i = 0; i < std::clamp<std::int32_t>(count, 0, kMaxTitles); ++i) {
    titleSections_.push_back(ini_.String(ini::kMainSection, settings::InstNoKeyName(i).view()));
  }
  for (const IniSection& section : ini_.sections) {
    const SectionKind kind = KindOf(section.name);
    switch (kind) {
      case SectionKind::Unknown:
        Warning(section.line, "the program reads no section [" + Product::Quote(section.name) +
                                  "] (a title's section is read only when an InstNo_ key names it)");
        continue;
      case SectionKind::Debug:
        Warning(section.line, "[Debug] is read from InstallDebug.ini, never from install.ini");
        continue;
      case SectionKind::Main:
      case SectionKind::DirectX:
      case SectionKind::Title:
        CheckKeys(section, kind);
        break;
    }
  }
  CheckMain();
  CheckTitles();
  CheckDirectX();
}

// Looks only at single keys: whether the program reads the name, and whether the value fits its
// type. Agreement between keys is left to the later checks.
void IniChecks::CheckKeys(const IniSection& section, SectionKind kind) {
  for (const IniKey& key : section.keys) {
    const KnownKey known = FindKey(key.name, kind);
    if (known.description == nullptr) {
      Warning(key.line, "the program reads no key " + Product::Quote(key.name) + " in [" +
                            Product::Quote(section.name) + "]");
      continue;
    }
    // FindKey sets a number only for a numbered row, so description->numbered is not null here.
    if (known.number >= 0) {
      // The name is built again from the number, as the program builds it. A key with the right
      // number in another spelling is never looked up, so its value is not checked either.
      const Text canonical = settings::NumberedKeyName(*known.description->numbered, known.number);
      if (!ProfileNamesEqual(canonical.view(), key.name)) {
        Warning(key.line,
                "the program reads " + std::string(canonical.view()) + ", never " + Product::Quote(key.name));
        continue;
      }
    }
    CheckValue(key, *known.description);
  }
}

void IniChecks::CheckValue(const IniKey& key, const KeyDescription& d) {
  const std::string name = Product::Quote(key.name);
  switch (d.type) {
    case KeyDescription::Type::String:
      // The limit is one below the size in the table: with a size of 64, a value of 63 bytes
      // passes and one of 64 is reported.
      if (key.value.size() > d.size - 1) {
        Error(key.line, name + " is " + std::to_string(key.value.size()) +
                            " bytes; the program reads only the first " + std::to_string(d.size - 1));
      }
      return;
    case KeyDescription::Type::Int:
    case KeyDescription::Type::Byte:
      break;
  }
  const std::int32_t value = settings::ParseProfileInt(key.value);
  switch (FormOf(key.value)) {
    case NumberForm::None:
      Error(key.line, name + " = \"" + Product::Quote(key.value) + "\" is no number: the program reads 0");
      // Ends here because the 0 that is read fits any type, so the 8-bit check could add nothing.
      return;
    case NumberForm::Leading:
      Warning(key.line, name + " = \"" + Product::Quote(key.value) + "\": the program reads only the " +
                            std::to_string(value) + " at its start");
      // Goes on to the 8-bit check, so "300x" in a byte key gets both this warning and the error
      // below.
      break;
    case NumberForm::Whole:
      break;
  }
  // Only the low 8 bits are kept: 300 reads as 44 and -1 as 255.
  if (d.type == KeyDescription::Type::Byte && (value < 0 || value > 255)) {
    Error(key.line, name + " is kept in 8 bits: " + std::to_string(value) + " reads as " +
                        std::to_string(value & 0xFF));
  }
}

// Goes first from the count to the keys, then from the keys back to the count. A missing entry is
// reported at the count, an empty one at its own line, and both are left out of the result. A
// position in the result is therefore not the entry's number. The count must not be negative.
std::vector<IniKey> IniChecks::Entries(const IniSection& section, SectionKind kind,
                                       const settings::NumberedKey& numbered, const char* countKey,
                                       std::int32_t count) {
  std::vector<IniKey> entries;
  // When the count key is absent and its default applies, this is the line of the section.
  const int countLine = ini_.Line(section.name, countKey);
  for (std::int32_t i = 0; i < count; ++i) {
    const Text name = settings::NumberedKeyName(numbered, i);
    const IniKey* key = ini_.Key(section.name, name.view());
    if (key == nullptr) {
      Error(countLine, std::string(countKey) + " is " + std::to_string(count) + ", but [" +
                           Product::Quote(section.name) + "] has no " + std::string(name.view()));
      continue;
    }
    if (key->value.empty()) {
      Error(key->line, std::string(name.view()) + " is empty");
      continue;
    }
    entries.push_back(*key);
  }
  for (const IniKey& key : section.keys) {
    const KnownKey known = FindKey(key.name, kind);
    // The descriptors are compared by address, so the caller must pass the same object the key
    // table points to. With a count of 3, entries 0 to 2 are passed over here and entry 3 is
    // reported.
    if (known.description == nullptr || known.description->numbered != &numbered || known.number < count) {
      continue;
    }
    // CheckKeys warns of a number in another spelling, so it is not reported twice.
    if (!ProfileNamesEqual(settings::NumberedKeyName(numbered, known.number).view(), key.name)) continue;
    Error(key.line,
          Product::Quote(key.name) + " is never read: " + countKey + " is " + std::to_string(count));
  }
  return entries;
}

// Checks values that are well formed but of no use to the program, and stores the window size in
// the product, even when it is out of range.
void IniChecks::CheckMain() {
  const IniSection* main = ini_.Section(ini::kMainSection);
  // Run has already reported the missing section.
  if (main == nullptr) return;
  const std::string_view s = ini::kMainSection;
  if (ini_.String(s, ini::AppName).empty()) {
    Error(ini_.Line(s, ini::AppName.key),
          "AppName is empty: the program takes install.ini for unreadable and ends at start");
  }
  p_.windowWidth = ini_.Int(s, ini::wnd_siz_x.key, ini::wnd_siz_x.def);
  p_.windowHeight = ini_.Int(s, ini::wnd_siz_y.key, ini::wnd_siz_y.def);
  for (const settings::IntKey* size : {&ini::wnd_siz_x, &ini::wnd_siz_y}) {
    if (ini_.Int(s, size->key, size->def) <= 0) {
      Error(ini_.Line(s, size->key), std::string(size->key) + " must be at least 1 pixel");
    }
  }
  // Only the low 8 bits count, as for a byte key: 258 acts as 2 and passes, while -1 acts as 255
  // and is reported.
  const std::int32_t mode = ini_.Int(s, ini::Install_Mode.key, ini::Install_Mode.def) & 0xFF;
  if (mode > 2) {
    Warning(
        ini_.Line(s, ini::Install_Mode.key),
        "Install_Mode " + std::to_string(mode) + " preselects no install kind (0 normal, 1 full, 2 custom)");
  }
  if (ini_.Int(s, ini::CopySize.key, ini::CopySize.def) <= 0) {
    Error(ini_.Line(s, ini::CopySize.key), "CopySize must be at least 1 byte: the copy would read nothing");
  }
  const std::string installPath = ini_.String(s, ini::INSTALL_PATH);
  // An empty path is accepted. Without the backslash the names run together: "Game" appended to
  // "C:\Soft" gives "C:\SoftGame".
  if (!installPath.empty() && installPath.front() != '\\') {
    Warning(ini_.Line(s, ini::INSTALL_PATH.key),
            "INSTALL_PATH should begin with a backslash: it is appended to the chosen folder as it stands");
  }
}

// Turns the InstNo_ entries into the product's titles, then compares the titles with each other.
// The second step needs the whole list, with each title's present flag already set by CheckTitle.
void IniChecks::CheckTitles() {
  const std::string_view s = ini::kMainSection;
  const IniSection* main = ini_.Section(s);
  if (main == nullptr) return;
  const std::int32_t count = ini_.Int(s, ini::InstNo_COUNT.key, ini::InstNo_COUNT.def);
  const int countLine = ini_.Line(s, ini::InstNo_COUNT.key);
  if (count < 0 || count > static_cast<std::int32_t>(kMaxTitles)) {
    Error(countLine, "InstNo_COUNT is " + std::to_string(count) + ": the program takes 0 to " +
                         std::to_string(kMaxTitles) + " titles and offers none beyond that");
    // Tells users of the product that an empty title list comes from a bad count, not from a file
    // without titles.
    p_.titleCountValid = false;
    return;
  }
  for (const IniKey& entry :
       Entries(*main, SectionKind::Main, settings::kInstNoKey, ini::InstNo_COUNT.key, count)) {
    Title title;
    // Taken from the key's name, because Entries leaves out faulty entries: if InstNo_1 is
    // missing, InstNo_2 comes second but keeps the index 2.
    title.index = FindKey(entry.name, SectionKind::Main).number;
    title.section = entry.value;
    title.line = entry.line;
    // Section names are compared by the profile's own rule for names, so two spellings that it
    // holds equal are one title. The first entry stays and the later one is dropped.
    const auto same = std::find_if(p_.titles.begin(), p_.titles.end(), [&](const Title& t) {
      return ProfileNamesEqual(t.section, title.section);
    });
    if (same != p_.titles.end()) {
      Error(entry.line, "[" + Product::Quote(title.section) + "] is InstNo_" + std::to_string(same->index) +
                            " already: both titles would be one");
      continue;
    }
    CheckTitle(title);
    // A title whose section is missing is stored too, but CheckTitle has not marked it present.
    p_.titles.push_back(std::move(title));
  }
  // Two titles with one GAME_NO share their marks in the registry.
  for (std::size_t i = 0; i < p_.titles.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const Title& a = p_.titles[j];
      const Title& b = p_.titles[i];
      // A missing section would yield the default GAME_NO and could seem to clash with another
      // title.
      if (!a.present || !b.present) continue;
      const std::int32_t no = ini_.Int(b.section, ini::GAME_NO.key, ini::GAME_NO.def);
      if (no != ini_.Int(a.section, ini::GAME_NO.key, ini::GAME_NO.def)) continue;
      Error(ini_.Line(b.section, ini::GAME_NO.key),
            "GAME_NO " + std::to_string(no) + " is [" + Product::Quote(a.section) +
                "]'s too: the registry would mark both titles as one");
      // One report for each title is enough: if three titles share a number, the second and the
      // third are each reported once, against the first.
      break;
    }
  }
}

// Fills the title from its section and checks its counts, entries, sizes and folders. The section
// and the index must be set before the call.
void IniChecks::CheckTitle(Title& title) {
  const IniSection* section = ini_.Section(title.section);
  if (section == nullptr) {
    Error(title.line, "InstNo_" + std::to_string(title.index) + " names [" + Product::Quote(title.section) +
                          "], which install.ini does not have");
    return;
  }
  title.present = true;
  const std::string& s = title.section;
  title.folder = ini_.String(s, ini::GAME_FOLDER);
  if (ini_.String(s, ini::GAME_TITLE).empty()) {
    Warning(ini_.Line(s, ini::GAME_TITLE.key),
            "[" + Product::Quote(s) + "] has no GAME_TITLE: the dialogs show an empty name");
  }

  // Returns -1 for a count that can't be used, to keep it apart from a valid 0. Negative values
  // leave first, since the cast to std::size_t would turn them into huge ones.
  auto count = [&](const settings::ByteKey& key, std::size_t limit) -> std::int32_t {
    const std::int32_t n = ini_.Int(s, key.key, key.def);
    // Below 0 or past 255 it was reported with the key's value; past the
    // limit the install refuses the title: its entries say nothing more.
    if (n < 0 || n > 255) return -1;
    if (static_cast<std::size_t>(n) > limit) {
      Error(ini_.Line(s, key.key), std::string(key.key) + " is " + std::to_string(n) +
                                       ": the install takes at most " + std::to_string(limit) +
                                       " and refuses the title");
      return -1;
    }
    return n;
  };
  const std::int32_t discs = count(ini::DISK_NAME_COUNT, InstallJob::kMaxDiscs);
  const std::int32_t files = count(ini::FILE_NAME_COUNT, InstallJob::kMaxFiles);
  const std::int32_t folders = count(ini::FOLDER_NAME_COUNT, InstallJob::kMaxFolders);
  auto entries = [&](const settings::NumberedKey& key, const settings::ByteKey& countKey, std::int32_t n) {
    // After a bad count the list stays empty without a report, so one wrong count does not bring
    // an error for each entry.
    return n < 0 ? std::vector<IniKey>() : Entries(*section, SectionKind::Title, key, countKey.key, n);
  };
  title.discNames = entries(settings::kDiskNameKey, ini::DISK_NAME_COUNT, discs);
  title.files = entries(settings::kFileNameKey, ini::FILE_NAME_COUNT, files);
  title.folders = entries(settings::kFolderNameKey, ini::FOLDER_NAME_COUNT, folders);

  // Set only when the key is there, so an absent size stays distinct from a written 0.
  if (ini_.Key(s, ini::GAME_SIZE.key) != nullptr) {
    title.gameSize = ini_.Int(s, ini::GAME_SIZE.key, ini::GAME_SIZE.def);
    if (*title.gameSize < 0) Error(ini_.Line(s, ini::GAME_SIZE.key), "GAME_SIZE is negative");
  }

  // The voice and the music: a size says the part exists, the folder holds it.
  struct Piece {
    // The references bind the keys of one part to the fields of the title, so the loop below
    // writes straight into the title.
    const settings::IntKey& size;
    const settings::StringKey& folder;
    std::int32_t& sizeOut;
    std::optional<IniKey>& folderOut;
    std::optional<IniKey>& unsizedOut;
    const char* what;
  };
  const Piece parts[] = {
      {ini::KOE_SIZE, ini::KOE_FOLDER, title.koeSize, title.koeFolder, title.unsizedKoeFolder, "voice"},
      {ini::BGM_SIZE, ini::BGM_FOLDER, title.bgmSize, title.bgmFolder, title.unsizedBgmFolder, "music"}};
  // Counts the parts that will really be copied, as each takes one of the install's folders beside
  // the numbered ones.
  std::size_t partFolders = 0;
  for (const Piece& part : parts) {
    part.sizeOut = ini_.Int(s, part.size.key, part.size.def);
    const IniKey* folder = ini_.Key(s, part.folder.key);
    // A folder key with an empty value counts as no folder.
    const bool named = folder != nullptr && !folder->value.empty();
    if (part.sizeOut < 0) {
      Error(ini_.Line(s, part.size.key), std::string(part.size.key) + " is negative");
    } else if (part.sizeOut > 0 && !named) {
      Error(ini_.Line(s, part.size.key), std::string(part.size.key) + " is " + std::to_string(part.sizeOut) +
                                             ", but there is no " + part.folder.key + ": the " + part.what +
                                             " part would copy nothing");
    } else if (part.sizeOut == 0 && named && ini_.Key(s, part.size.key) == nullptr) {
      // The size is 0 only because its key is absent, so the folder is kept aside as unsized. A 0
      // that is written out means that the part is not wanted, and the next case warns of the idle
      // folder.
      part.unsizedOut = *folder;  // the disc checks measure it
    } else if (part.sizeOut == 0 && named) {
      Warning(folder->line, std::string(part.folder.key) + " is never copied: with " + part.size.key +
                                " 0 the title has no " + part.what + " part");
    }
    // A folder is handed on only with a positive size, so folderOut set means that the part is
    // copied.
    if (named && part.sizeOut > 0) {
      part.folderOut = *folder;
      ++partFolders;
    }
  }
  // A bad count of -1 is passed over. The numbered folders may fit alone and still fail here: at
  // exactly kMaxFolders, a single voice or music folder is one too many.
  if (folders >= 0 && static_cast<std::size_t>(folders) + partFolders > InstallJob::kMaxFolders) {
    Error(ini_.Line(s, ini::FOLDER_NAME_COUNT.key),
          "FOLDER_NAME_COUNT " + std::to_string(folders) +
              " with the voice and music folders is more than the " +
              std::to_string(InstallJob::kMaxFolders) + " folders the install takes");
  }
  // Only a true 0 counts here; a disc count already refused is -1 and brings no second error.
  if (discs == 0 && (files > 0 || folders > 0 || partFolders > 0)) {
    Error(ini_.Line(s, ini::DISK_NAME_COUNT.key), "DISK_NAME_COUNT is 0: nothing of [" + Product::Quote(s) +
                                                      "] is copied, and it counts as installed at once");
  }
}

void IniChecks::CheckDirectX() {
  const std::string_view s = ini::kDirectXSection;
  const std::string version = ini_.String(s, ini::DirectXVersion);
  std::string_view digits = version;
  // The prefix is cut only when something follows it, so a bare "0x" stays whole and fails at its
  // "x".
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  std::uint32_t level = 0;
  // Eight hexadecimal digits fill the 32 bits of the level, so a longer value is refused before
  // its overflow could matter.
  bool hex = !digits.empty() && digits.size() <= 8;
  for (char c : digits) {
    const int v = HexDigitValue(c);
    if (v < 0) hex = false;
    // A wrong character counts as 0 to keep the sum defined; hex is false by then and the level is
    // not used. "0x0300" is read as 0300 and gives 0x300.
    level = level * 16 + static_cast<std::uint32_t>(v < 0 ? 0 : v);
  }
  if (!hex) {
    Error(ini_.Line(s, ini::DirectXVersion.key),
          "DirectXVersion \"" + Product::Quote(version) + "\" is no hexadecimal level such as 0x0300");
  } else if (level != 0x100 && level != 0x200 && level != 0x300 && level != 0x500) {
    Warning(ini_.Line(s, ini::DirectXVersion.key),
            "DirectXVersion \"" + Product::Quote(version) +
                "\" is none of the levels 0x100, 0x200, 0x300 and 0x500");
  }
  const std::int32_t setup = ini_.Int(s, ini::DIRECTX_SETUP.key, ini::DIRECTX_SETUP.def);
  if (setup == 1 && ini_.String(s, ini::DIRECTX_EXE).empty()) {
    Error(ini_.Line(s, ini::DIRECTX_SETUP.key), "DIRECTX_SETUP is 1, but DIRECTX_EXE names no setup program");
  }
}

}  // namespace

// The pointer leads into the section vector and is valid only until a section is added.
const IniSection* IniFile::Section(std::string_view name) const {
  for (const IniSection& s : sections) {
    if (ProfileNamesEqual(s.name, name)) return &s;
  }
  return nullptr;
}

// Null means that either the section or the key is missing; callers that must tell them apart ask
// Section first.
const IniKey* IniFile::Key(std::string_view section, std::string_view key) const {
  const IniSection* s = Section(section);
  if (s == nullptr) return nullptr;
  for (const IniKey& k : s->keys) {
    if (ProfileNamesEqual(k.name, key)) return &k;
  }
  return nullptr;
}

// The default stands in only for a missing key. A key with an empty value gives the empty string,
// as it is present.
std::string IniFile::String(std::string_view section, const settings::StringKey& key) const {
  const IniKey* k = Key(section, key.key);
  return k != nullptr ? k->value : std::string(key.def);
}

// For names without a row of their own at hand, such as the numbered keys; a missing key gives an
// empty string.
std::string IniFile::String(std::string_view section, std::string_view key) const {
  const IniKey* k = Key(section, key);
  return k != nullptr ? k->value : std::string();
}

// As with strings, the default is for a missing key only: a value that is no number goes through
// the parser and does not fall back to it.
std::int32_t IniFile::Int(std::string_view section, std::string_view key, std::int32_t def) const {
  const IniKey* k = Key(section, key);
  return k != nullptr ? settings::ParseProfileInt(k->value) : def;
}

// Falls back from the key to its section and then to 0, so a finding about an absent key still
// points at the nearest place.
int IniFile::Line(std::string_view section, std::string_view key) const {
  if (const IniKey* k = Key(section, key)) return k->line;
  const IniSection* s = Section(section);
  return s != nullptr ? s->line : 0;
}

// The product's section list should be empty on entry: Scan adds to it, and sections left from an
// earlier call would make the same ones look repeated.
void CheckIniFile(Product& product, std::string_view text) {
  IniChecks checks(product);
  checks.Scan(text);
  checks.Run();
}

}  // namespace ostrel::tools
