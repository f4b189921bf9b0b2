// `ostrel new`: lays a new product out (see new_product.h).
//
// Every text it writes is ASCII, so it reads the same as the CP932 the
// program takes install.ini and the document in. The titles are
// placeholders: a game.exe that says what to put there and a data folder.
// The titles fill the discs in their order, so that an install asks for
// each disc once; with more discs than titles the last title also fills the
// discs left over, so that every disc holds something.
#include "tools/new_product.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/assembler.h"
#include "tools/commands.h"

namespace ostrel::tools {
namespace {

// NewCommand checks both limits while it reads the arguments. MakeProduct takes the counts as
// given, so any other caller has to keep each of them from 1 to 10.
constexpr int kMostTitles = 10;              // the title table's size
constexpr int kMostDiscs = 10;               // DISK_NAME_COUNT's limit
// DataFile writes this many bytes and IniText counts with the same number, so GAME_SIZE follows
// when it changes.
constexpr std::size_t kDataBytes = 1000000;  // a megabyte of each title on each of its discs

// The result of create_directories is not looked at: without its folder the file does not open,
// and the stream's state reports that. Binary mode keeps install.dat and the line ends byte for
// byte. error is set on failure only.
bool WriteText(const fs::path& file, const std::string& text, std::string& error) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) error = "cannot write " + file.string();
  return static_cast<bool>(out);
}

// Windows line ends, as a disc's text files have them.
std::string Crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // "a\nb" becomes "a\r\nb". The input must have bare \n ends, since a "\r\n" would come out as
    // "\r\r\n"; texts that write their own \r\n therefore do not pass through here.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The product's name from its folder's: letters, digits, blanks, - and _.
std::string NameOf(const fs::path& folder) {
  std::string name;
  for (const char c : fs::absolute(folder).filename().string()) {
    // Other bytes are dropped, so "my.game" gives "mygame". This also keeps quotes, line ends and
    // @ out of the name, which goes unescaped into install.ini, the menu's quoted strings and the
    // @NAME@ replacement.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == ' ' || c == '-' || c == '_';
    if (plain) name += c;
  }
  // A path that ends in a slash or in "." leaves no usable character and gets this name too.
  return name.empty() ? "New Product" : name;
}

std::string KeyName(const std::string& name) {
  std::string key;
  for (const char c : name) key += c == ' ' ? '_' : c;
  return key;
}

// IniText and MakeProduct both take the name from here, so the disc names in install.ini equal the
// first line of each disk.id.
std::string DiscName(const std::string& name, int disc, int discs) {
  // "OF n" ends the number, so that disc 1's name does not begin disc 10's.
  return name + " DISC " + std::to_string(disc) + " OF " + std::to_string(discs);
}

// The discs (from 1) title t (from 0) lies on.
std::vector<int> DiscsOf(int t, const NewProduct& p) {
  // The division drops the remainder: 3 titles on 2 discs give 0/3, 2/3 and 4/3, so discs 1, 1 and
  // 2. As t stays below titles, the result never passes p.discs; titles must not be 0.
  std::vector<int> discs{t * p.discs / p.titles + 1};
  if (t == p.titles - 1) {
    for (int d = p.titles + 1; d <= p.discs; ++d) discs.push_back(d);
  }
  return discs;
}

// IniText adds this text's length to GAME_SIZE, so the file must be written exactly as returned
// here, without Crlf.
std::string GameProgram(int t) {
  return "Title " + std::to_string(t + 1) +
         ": put the title's program here, under the name EXE_NAME of install.ini gives.\r\n";
}

std::string DataFile(int t, int disc) {
  std::string bytes(kDataBytes, '.');
  const std::string head = "Title " + std::to_string(t + 1) + ", its data on disc " + std::to_string(disc);
  // The heading replaces as many dots as it has characters, so the size stays kDataBytes: "Title
  // 1, its data on disc 2" takes the first 27 bytes.
  bytes.replace(0, head.size(), head);
  return bytes;
}

std::string IniText(const std::string& name, const NewProduct& p) {
  std::string ini = "; The settings of " + name +
                    ", read by the program in CP932 (Shift-JIS).\n"
                    "; Every key is described in Ostrel Install's docs/reference.md.\n"
                    "[M_install]\n"
                    "AppName=" +
                    name + "\nICON=" + kIconFile +
                    "\nwnd_MskFile=mask.bmp\nwnd_siz_x=" + std::to_string(kWindowWidth) +
                    "\nwnd_siz_y=" + std::to_string(kWindowHeight) +
                    "\n; The registry keys of the product: give your studio's and product's names.\n"
                    "REGPATH_COMPANY=MyStudio\nREGPATH_PRODUCT=" +
                    KeyName(name) + "\nInstNo_COUNT=" + std::to_string(p.titles) + "\n";
  // The keys count from 0 and the sections from 1: InstNo_0 names TITLE1. These values must match
  // the section headers written below.
  for (int t = 0; t < p.titles; ++t)
    ini += "InstNo_" + std::to_string(t) + "=TITLE" + std::to_string(t + 1) + "\n";
  ini += "INSTALL_PATH=\\" + name +
         "\n"
         "; Each disc carries disk.id; its first line is the disc's name.\n"
         "DISK_MARK=disk.id\nGameDiscName=" +
         DiscName(name, 1, p.discs) +
         "\nSAV_FOLDER_NAME=save\n"
         "InstallMsg=The install is complete.\n"
         "InstallStopMsg=Stop the install?\n"
         "UnInstallMsg_1=Uninstall now?\n"
         "UnInstallMsg_2=The uninstall is complete.\n"
         "DOCUMENT=readme.txt\nEXE_NAME=game.exe\n";
  for (int t = 0; t < p.titles; ++t) {
    const std::string n = std::to_string(t + 1);
    const std::vector<int> discs = DiscsOf(t, p);
    // This counts what MakeProduct writes for the title: game.exe once, and one data file for each
    // entry of its disc list.
    const std::size_t bytes = GameProgram(t).size() + discs.size() * kDataBytes;
    // The size is rounded up to whole thousands. Title 1 on one disc has 86 + 1000000 bytes, and
    // (1000086 + 999) / 1000 gives 1001.
    ini +=
        "\n; GAME_SIZE is what the files and folders below hold, in units of 1000\n"
        "; bytes: ostrel lint measures them and names the value to write.\n"
        "[TITLE" +
        n + "]\nGAME_NO=" + n + "\nGAME_TITLE=Title " + n + "\nGAME_FOLDER=Title" + n +
        "\nGAME_SIZE=" + std::to_string((bytes + 999) / 1000) +
        "\nDISK_NAME_COUNT=" + std::to_string(discs.size()) + "\n";
    // k numbers the key from 0, while discs[k] is the disc's own number from 1. One title on three
    // discs gets DISK_NAME0 for disc 1 up to DISK_NAME2 for disc 3.
    for (std::size_t k = 0; k < discs.size(); ++k) {
      ini += "DISK_NAME" + std::to_string(k) + "=" + DiscName(name, discs[k], p.discs) + "\n";
    }
    ini += "FILE_NAME_COUNT=1\nFILE_NAME00=game.exe\nFOLDER_NAME_COUNT=1\nFOLDER_NAME00=data\n";
  }
  return ini;
}

std::string AutorunText(const std::string& name) {
  return std::string("[autorun]\nopen=install.exe\nicon=setup_res\\") + kIconFile + "\nlabel=" + name + "\n";
}

std::string DocumentText(const std::string& name) {
  return name +
         "\n\nThis is the product's document: the menu's \"Read me\" button shows it.\n"
         "Write here what a player needs to know: what the product holds, how to\n"
         "install and start it, and where to find help.\n";
}

}  // namespace

// The menu is assembled in memory before the first write, so a failure there leaves the disk as it
// was. A later failure leaves the files written so far, and the next run then refuses the folder
// as not empty.
bool MakeProduct(const NewProduct& p, std::string& error) {
  std::error_code ec;
  // is_empty answers false on an error, so an existing folder that cannot be read is refused as
  // well.
  if (fs::exists(p.folder, ec) && !fs::is_empty(p.folder, ec)) {
    error = p.folder.string() + " exists and is not empty: nothing of it is touched";
    return false;
  }
  const std::string name = NameOf(p.folder);
  const fs::path disc1 = p.folder / "disc1";
  const std::string menu = ProductMenuSource(name);
  std::vector<std::uint8_t> image;
  std::string errors;
  if (!Assemble(menu, "menu.asm", image, errors)) {
    error = "the menu does not assemble:\n" + errors;
    return false;
  }
  // The chain stops at the first failure, so error tells of that one. The pictures come last
  // because DrawProductPictures needs setup_res to exist, and writing readme.txt makes it.
  bool ok = WriteText(p.folder / "menu.asm", menu, error) &&
            WriteText(p.folder / "README.md", ProductReadme(name, p), error) &&
            WriteText(disc1 / "install.ini", Crlf(IniText(name, p)), error) &&
            WriteText(disc1 / "install.dat", std::string(image.begin(), image.end()), error) &&
            WriteText(disc1 / "autorun.inf", Crlf(AutorunText(name)), error) &&
            WriteText(disc1 / "setup_res" / "readme.txt", Crlf(DocumentText(name)), error) &&
            DrawProductPictures(disc1 / "setup_res", error);
  for (int d = 1; ok && d <= p.discs; ++d) {
    const fs::path disc = p.folder / ("disc" + std::to_string(d));
    ok = WriteText(disc / "disk.id", DiscName(name, d, p.discs) + "\r\n", error);
  }
  for (int t = 0; ok && t < p.titles; ++t) {
    const std::vector<int> discs = DiscsOf(t, p);
    const std::string folder = "Title" + std::to_string(t + 1);
    // game.exe goes on the title's first disc only; front() is valid because DiscsOf starts its
    // list with one disc.
    const fs::path first = p.folder / ("disc" + std::to_string(discs.front())) / folder;
    ok = WriteText(first / "game.exe", GameProgram(t), error);
    for (std::size_t k = 0; ok && k < discs.size(); ++k) {
      const std::string disc = "disc" + std::to_string(discs[k]);
      // The file is named after its disc, so the data folders of one title hold different names on
      // different discs and can be copied into one folder without overwriting.
      ok = WriteText(p.folder / disc / folder / "data" / (disc + ".dat"), DataFile(t, discs[k]), error);
    }
  }
  if (!ok) return false;
  // The program beside its companions, so that the disc runs as it stands;
  // a disc for Windows takes install.exe, the Windows build, in its place.
  const fs::path program = OSTREL_INSTALL_PROGRAM;
  // Without a built program at this path the product is still made and the result is true; only a
  // failed copy is an error.
  if (fs::is_regular_file(program, ec)) {
    fs::copy_file(program, disc1 / "install", ec);
    if (ec) {
      error = "cannot copy the program " + program.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// argv starts after the command's own word. The exit code is 2 for bad arguments, 1 when the
// product could not be made and 0 on success.
int NewCommand(int argc, char** argv) {
  constexpr const char* kUsage = "usage: ostrel new DIR [--titles N] [--discs N]\n";
  NewProduct product;
  auto count = [](const char* text, int most, int& out) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // This refuses an empty text, trailing characters as in "3x", and numbers out of range; strtol
    // caps an overflowing number, which is still above most. out keeps its value on refusal.
    if (end == text || *end != '\0' || n < 1 || n > most) return false;
    out = static_cast<int>(n);
    return true;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without its value, matches neither option branch nor the folder
    // branch, and so ends as an unexpected argument with the usage line.
    const bool hasValue = i + 1 < argc;
    if (arg == "--titles" && hasValue) {
      if (!count(argv[++i], kMostTitles, product.titles)) {
        std::fprintf(stderr, "ostrel new: --titles takes 1 to %d, not '%s'\n", kMostTitles, argv[i]);
        return 2;
      }
    } else if (arg == "--discs" && hasValue) {
      if (!count(argv[++i], kMostDiscs, product.discs)) {
        std::fprintf(stderr, "ostrel new: --discs takes 1 to %d, not '%s'\n", kMostDiscs, argv[i]);
        return 2;
      }
    } else if (product.folder.empty() && !arg.empty() && arg[0] != '-') {
      product.folder = arg;
    } else {
      std::fprintf(stderr, "ostrel new: unexpected argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (product.folder.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  if (!MakeProduct(product, error)) {
    std::fprintf(stderr, "ostrel new: %s\n", error.c_str());
    return 1;
  }
  std::printf("ostrel new: %s holds %d title%s on %d disc%s; its README.md says what comes next\n",
              product.folder.string().c_str(), product.titles, product.titles == 1 ? "" : "s", product.discs,
              product.discs == 1 ? "" : "s");
  return 0;
}

}  // namespace ostrel::tools
