// install.ini as a disc may hold it. The first bytes of the input choose a
// section, a key and a buffer size; the rest is the file. Each read must keep
// to the rules of the profile functions: a value cut to the buffer never
// longer than size - 1 bytes nor ending inside a double-byte character, the
// same answer from every overload. Then the title table and every key of
// every title are read, as the install menu and the install engine read them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

#include "core/app_state.h"
#include "dialogs/title_table.h"
#include "fuzz_check.h"
#include "settings/ini_keys.h"
#include "settings/profile.h"
#include "support/fakes.h"

namespace {

using namespace ostrel;
using namespace ostrel::settings;

constexpr const char* kIni = "D:\\install.ini";

// Whether the text ends with a whole character: no lead byte left alone.
bool EndsWhole(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) i += IsCp932Lead(static_cast<unsigned char>(s[i])) ? 2 : 1;
  return i == s.size();
}

void CheckString(Profile& profile, const char* section, const char* key, std::size_t size) {
  char buf[kTextSize + 8];
  std::memset(buf, 'x', sizeof buf);
  const std::size_t n = profile.GetString(section, key, "default", buf, size, kIni);
  FUZZ_REQUIRE(n < size && buf[n] == '\0' && std::strlen(buf) == n);
  FUZZ_REQUIRE(EndsWhole(std::string_view(buf, n)));
  FUZZ_REQUIRE(buf[size] == 'x');  // nothing written past the buffer
  const Text whole = profile.GetText(section, key, "default", kIni);
  FUZZ_REQUIRE(whole.view().substr(0, n) == std::string_view(buf, n));
}

void ReadTitle(Profile& profile, const GameEntry& title) {
  const char* s = title.sectionName.c_str();
  profile.Get(ini::GAME_NO, s, kIni);
  profile.Get(ini::KOE_FOLDER, s, kIni);
  profile.Get(ini::BGM_FOLDER, s, kIni);
  const int discs = profile.Get(ini::DISK_NAME_COUNT, s, kIni);
  const int files = profile.Get(ini::FILE_NAME_COUNT, s, kIni);
  const int folders = profile.Get(ini::FOLDER_NAME_COUNT, s, kIni);
  // The lists are read whole by the engine; a few of each are enough here.
  for (int i = 1; i <= discs && i <= 4; ++i) {
    profile.Get(ini::DISK_NAME.Named(DiskNameKeyName(i).c_str()), s, kIni);
  }
  for (int i = 1; i <= files && i <= 4; ++i) {
    profile.Get(ini::FILE_NAME.Named(FileNameKeyName(i).c_str()), s, kIni);
  }
  for (int i = 1; i <= folders && i <= 4; ++i) {
    profile.Get(ini::FOLDER_NAME.Named(FolderNameKeyName(i).c_str()), s, kIni);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t bufferSize = in.ConsumeIntegralInRange<std::size_t>(1, kTextSize);
  const std::string section = in.ConsumeRandomLengthString(32);
  const std::string key = in.ConsumeRandomLengthString(32);
  test::MemoryFiles files;
  files.Put(kIni, in.ConsumeRemainingBytes<std::uint8_t>());
  Profile profile(files);

  CheckString(profile, section.c_str(), key.c_str(), bufferSize);
  CheckString(profile, "M_install", key.c_str(), bufferSize);
  const std::int32_t n = profile.GetInt(section.c_str(), key.c_str(), 7, kIni);
  FUZZ_REQUIRE(profile.GetCount8(section.c_str(), key.c_str(), 7, kIni) ==
               static_cast<std::uint8_t>(n & 0xFF));

  for (const StringKey* k : {&ini::AppName, &ini::REGPATH_COMPANY, &ini::InstallStopMsg, &ini::SaveFile,
                             &ini::CDChkMsg, &ini::DirectXVersion}) {
    const Text t = profile.Get(*k, kIni);
    FUZZ_REQUIRE(t.size() < k->size && EndsWhole(t.view()));
  }
  AppState app;
  app.IniPath.Assign(kIni);
  if (dialogs::LoadTitleTable(app, profile)) {
    FUZZ_REQUIRE(app.TitleCount >= 0 && static_cast<std::size_t>(app.TitleCount) <= kMaxTitles);
    for (std::int32_t t = 0; t < app.TitleCount; ++t) {
      dialogs::InstallOn(app, profile, app.TitleTable[t]);
      ReadTitle(profile, app.TitleTable[t]);
    }
  } else {
    FUZZ_REQUIRE(app.TitleCount == 0);
  }
  return 0;
}
