// Lays out the demo product's two discs apart from the pictures and the
// programs: install.ini, autorun.inf and the readme in CP932, the code page the program
// reads them in (their sources here are UTF-8), each disc's disk.id, and the
// titles' data files.
//
// The data files are many small ones, as a game's voice clips and stage
// files are: every file costs the copy a few short pauses of its own, so an
// install runs long enough on any machine to watch its progress and to stop
// it. Their content is made up, the same bytes at every build.
//
// Usage: demo_files SOURCE_FOLDER DISC1 DISC2
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp932.h"

namespace {

namespace fs = std::filesystem;

// What each disc's disk.id begins with; install.ini's DISK_NAME values and
// GameDiscName name the discs the same way.
constexpr const char* kDiscNames[] = {"OSTREL DEMO DISC 1", "OSTREL DEMO DISC 2"};

// A numbered run of files on one disc: FOLDER/PREFIX0001.EXT, ... of `size`
// bytes each (`first` is the number of the first one).
struct FileRun {
  int disc;  // 0 or 1
  const char* folder;
  const char* prefix;
  const char* ending;
  int first, count;
  int size;
};

// install.ini lists the folders (FOLDER_NAMEnn, KOE_FOLDER, BGM_FOLDER) and
// gives the sizes in units of 1000 bytes: Starfall's voice is 500 x 2400
// bytes (KOE_SIZE=1200), its music 12 x 150000 (BGM_SIZE=1800), its game
// 300 x 20000 and its game.exe (GAME_SIZE=6020): a change here changes those
// too, and `ostrel lint` says by how much.
constexpr FileRun kRuns[] = {
    {0, "Harbor/data", "harbor", ".dat", 1, 120, 10000},
    {0, "Starfall/data", "stage", ".dat", 1, 150, 20000},
    {1, "Starfall/data", "stage", ".dat", 151, 150, 20000},
    {1, "Starfall/voice", "v", ".ogg", 1, 500, 2400},
    {1, "Starfall/bgm", "track", ".ogg", 1, 12, 150000},
};

// Single files (FILE_NAMEnn) beside the titles' programs.
struct Single {
  int disc;
  const char* path;
  int size;
};
constexpr Single kSingles[] = {
    {0, "Harbor/harbor.cfg", 1200},
    {1, "pocket.dat", 400000},
};

bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Made-up content: a little generator seeded by the file's name.
std::string Filler(const std::string& name, int size) {
  std::uint32_t state = 2166136261u;
  for (const char c : name) state = (state ^ static_cast<std::uint8_t>(c)) * 16777619u;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (char& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A UTF-8 text file as the CP932 text with Windows line ends a product's
// disc carries.
bool WriteCp932(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return false;
  std::string crlf;
  for (const char c : text.str()) {
    if (c == '\r') continue;
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  std::string cp932;
  if (!ostrel::Utf8ToCp932(crlf, cp932)) {
    std::fprintf(stderr, "demo_files: %s holds text that CP932 cannot hold\n", from.c_str());
    return false;
  }
  return WriteBytes(to, cp932);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: demo_files SOURCE_FOLDER DISC1 DISC2\n", stderr);
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path discs[] = {argv[2], argv[3]};
  bool ok = WriteCp932(source / "install.ini", discs[0] / "install.ini") &&
            WriteCp932(source / "autorun.inf", discs[0] / "autorun.inf") &&
            WriteCp932(source / "readme.txt", discs[0] / "setup_res" / "readme.txt");
  for (int d = 0; d < 2; ++d)
    ok = ok && WriteBytes(discs[d] / "disk.id", std::string(kDiscNames[d]) + "\r\n");
  for (const FileRun& run : kRuns) {
    for (int i = run.first; ok && i < run.first + run.count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s%04d%s", run.prefix, i, run.ending);
      const std::string path = std::string(run.folder) + "/" + name;
      ok = WriteBytes(discs[run.disc] / path, Filler(path, run.size));
    }
  }
  for (const Single& s : kSingles) ok = ok && WriteBytes(discs[s.disc] / s.path, Filler(s.path, s.size));
  if (!ok) {
    std::fputs("demo_files: cannot lay out the discs\n", stderr);
    return 1;
  }
  return 0;
}
