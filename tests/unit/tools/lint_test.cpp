// `ostrel lint` on a small product of two discs: whole, it passes without a
// word; with one fault put in, it gives that fault's one message, naming
// the file and the line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/bmp_file.h"
#include "tools/assembler.h"
#include "tools/lint.h"
#include "tools/lint_script.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIni = R"([M_install]
AppName=Lint Test
wnd_siz_x=64
wnd_siz_y=48
wnd_MskFile=mask.bmp
REGPATH_PRODUCT=LintTest
InstNo_COUNT=1
InstNo_0=GAME1
INSTALL_PATH=\Studio\Lint
DISK_MARK=disk.id
GameDiscName=LINT1
DOCUMENT=readme.txt
EXE_NAME=game.exe
InstallStopMsg=Stop?

[GAME1]
GAME_NO=1
GAME_TITLE=The Game
GAME_FOLDER=game1
GAME_SIZE=100
KOE_SIZE=100
BGM_SIZE=100
DISK_NAME_COUNT=2
DISK_NAME0=LINT1
DISK_NAME1=LINT2
FILE_NAME_COUNT=2
FILE_NAME00=game.exe
FILE_NAME01=data.pak
FOLDER_NAME_COUNT=1
FOLDER_NAME00=movies
KOE_FOLDER=voice
BGM_FOLDER=music
)";

// Everything the script reaches: pictures with and without a mask, a digit
// strip exactly ten cells wide, a wipe, a region with and without handlers,
// and the install operations that need install.ini.
constexpr const char* kMenu = R"(.var choice
main:
  LoadPicture 0, "back.bmp", ""
  SetVisible 0, 1
  LoadPicture 1, "button.bmp", "button_m.bmp"
  SetVisible 1, 1
  LoadOverlay 0, "digits.bmp", ""
  ShowNumber 2, 0, 0, 0, 10, 10, 1, 42
  Commit
  MaskWipeAll "wipe.bmp", 500, 0
  AddRegion 0, 0, 16, 8, none, none, click
idle:
  Halt
click:
  InstallMenu $choice
  JumpIfEq $choice, 0, idle
  InstallRun $choice
  AskGameDisc
  ShowDocument
  StartTitle 0
  EndScript
)";

// File contents are kept as strings throughout the fixture, so the bytes are copied by iterator
// range, which keeps zero bytes. The sizes carry the meaning here, not the pixels: the window is
// 64x48, so its mask and wipe order are too, and the button's mask matches its 16x8 picture.
std::string Bmp(int width, int height) {
  const std::vector<std::uint8_t> bytes = test::BmpFile(width, height, [](int, int) { return test::kWhite; });
  return std::string(bytes.begin(), bytes.end());
}

// The two discs as files: the first disc's folder holds the installer's
// companions, each disc its mark; the title's files spread over both. The
// game, the voice and the music hold 100,000 bytes each.
struct Discs {
  // Default initialisers make each new Discs the whole, faultless product. A test changes its own
  // copy and then hands it to Check, which adds install.ini and install.dat to the first disc.
  std::string ini = kIni;
  std::string menu = kMenu;
  // Keys are paths below the disc's root. The listed game files come to 2 + 99,965 + 5 bytes here,
  // and ed.mpg on the second disc adds 28, which makes exactly 100,000, or 100 units for
  // GAME_SIZE. Changing the text of any of these files means adjusting the length of data.pak.
  std::map<std::string, std::string> first = {
      {"disk.id", "LINT1"},
      {"setup_res/back.bmp", Bmp(64, 48)},
      {"setup_res/mask.bmp", Bmp(64, 48)},
      {"setup_res/wipe.bmp", Bmp(64, 48)},
      {"setup_res/button.bmp", Bmp(16, 8)},
      {"setup_res/button_m.bmp", Bmp(16, 8)},
      {"setup_res/digits.bmp", Bmp(100, 10)},
      {"setup_res/readme.txt", "read me"},
      {"game1/game.exe", "MZ"},
      {"game1/data.pak", std::string(99965, 'd')},
      {"game1/movies/op.mpg", "movie"},
      {"game1/music/a.ogg", std::string(100000, 'm')},
  };
  // The movies folder is split over both discs under different file names, which passes; the same
  // name on both is one of the faults. The two voice files add up to 60,000 + 40,000 = 100,000
  // bytes for KOE_SIZE.
  std::map<std::string, std::string> second = {
      {"disk.id", "LINT2"},
      {"game1/voice/a.wav", std::string(60000, 'v')},
      {"game1/voice/b.wav", std::string(40000, 'v')},
      {"game1/movies/ed.mpg", "the other half of the folder"},
  };

  // Changes the first occurrence only, so from must be long enough to hit the intended key. A text
  // that is not found fails the test, which keeps a fault from silently doing nothing after kIni
  // is edited. ASSERT_NE leaves just this function, which is why it has to return void, and the
  // caller carries on.
  void Replace(const std::string& from, const std::string& to) {
    const std::size_t at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ini.replace(at, from.size(), to);
  }
  // The changed menu still has to assemble, because Check expects that of it. Script faults are
  // therefore ones the assembler accepts, such as idle+1 or a raw .u16 999.
  void ReplaceInMenu(const std::string& from, const std::string& to) {
    const std::size_t at = menu.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    menu.replace(at, from.size(), to);
  }
};

// The line of install.ini that begins with text.
int LineOf(const std::string& ini, const std::string& text) {
  // Counts from 1 and compares text at the start of each line; the first match wins. The text may
  // run over a line break, which picks out a later duplicate: "GAME_NO=1\nGAME_TITLE=Two" skips
  // the GAME_NO=1 of [GAME1]. It serves menu.asm as well as install.ini.
  int line = 1;
  for (std::size_t at = 0; at < ini.size(); ++line) {
    if (ini.compare(at, text.size(), text) == 0) return line;
    const std::size_t end = ini.find('\n', at);
    // A last line without a newline ends the search here; with one, at reaches the size of the
    // text and the loop condition ends it.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
  // and -1 returned, which is no line number and so matches no message.
  ADD_FAILURE() << "no line begins with " << text;
  return -1;
}

// Each test gets its own folder holding disc1, disc2 and menu.asm side by side, so the source lies
// on neither disc. Check builds that folder from a Discs and returns the messages. Paths in
// messages are compared as strings against paths built from the same root_.
class Lint : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the test alone, without its suite, so tests sharing this fixture's
    // code need names that differ.
    root_ = fs::path(testing::TempDir()) /
            ("ostrel_lint_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was killed never reached TearDown, so its leftovers are cleared before the test
    // begins.
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode keeps newlines as written, since the size checks count bytes. The stream is a
  // temporary that closes at the end of the statement, so the file is complete before the linter
  // opens it.
  static void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Lays the discs out (afresh) and lints them.
  std::vector<LintMessage> Check(const Discs& discs) {
    // Tests call this in a loop with a different fault each time. Without the removal, a file that
    // one fault erased would still lie there from the round before, and a file that one added
    // would spoil the next.
    fs::remove_all(root_);
    for (const auto& [name, bytes] : discs.first) Put(Disc1() / name, bytes);
    for (const auto& [name, bytes] : discs.second) Put(Disc2() / name, bytes);
    Put(Disc1() / "install.ini", discs.ini);
    std::vector<std::uint8_t> image;
    std::string errors;
    // The script is assembled from the possibly changed menu, so install.dat carries the fault and
    // still matches the source written below. That match is what lets messages name lines of
    // menu.asm.
    EXPECT_TRUE(Assemble(discs.menu, "menu.asm", image, errors)) << errors;
    Put(Disc1() / "install.dat", std::string(image.begin(), image.end()));
    // Written even when withSource_ is false; then only its path is held back, as an empty string.
    Put(Source(), discs.menu);
    LintReport report;
    LintProduct({{Disc1().string(), Disc2().string()}, withSource_ ? Source().string() : ""}, report);
    return report.Messages();
  }

  fs::path Disc1() const { return root_ / "disc1"; }
  fs::path Disc2() const { return root_ / "disc2"; }
  fs::path Source() const { return root_ / "menu.asm"; }

  fs::path root_;
  bool withSource_ = true;  // messages about the script name lines of menu.asm
};

// Joins the messages as the formatter writes them, one a line, so a comparison with "" both
// demands silence and shows whatever was said instead.
std::string Printed(const std::vector<LintMessage>& messages) {
  std::string out;
  for (const LintMessage& m : messages) out += FormatLintMessage(m) + "\n";
  return out;
}

TEST_F(Lint, AWholeProductPassesWithoutAWord) {
  const Discs discs;
  EXPECT_EQ(Printed(Check(discs)), "");
}

// One row of the fault table: make turns the whole product into a faulty one, and the remaining
// fields describe the single message expected from it.
struct Fault {
  const char* what;
  std::function<void(Discs&)> make;
  Severity severity;
  const char* file;  // the file the message names, below the test's folder
  const char* line;  // the start of the line it names in that file; null: no line
  const char* text;  // part of the message
};

// Demanding exactly one message tests two things: that the fault is found, and that it sets off no
// others. Erasing data.pak, for instance, leaves only 35 bytes of game files against
// GAME_SIZE=100, yet only the missing file may be reported.
TEST_F(Lint, EachFaultGivesItsOneMessageWithItsFileAndLine) {
  const std::string longName(225, 'n');  // "C:\Program Files\Studio\Lint\game1\" + 225 = 260 bytes
  // Rows are chosen so that one rule alone is broken. FOLDER_NAME_COUNT=257 keeps its low 8 bits,
  // 257 - 256 = 1, which is the true count, so no entry is missing or left over. The button's mask
  // loses one pixel of width, and the digit strip has 99 where ten cells of 10 need 100. A new row
  // needs the same care, or the count of messages fails.
  const Fault faults[] = {
      {"a jump into the middle of an instruction",
       [](Discs& d) { d.ReplaceInMenu("JumpIfEq $choice, 0, idle", "JumpIfEq $choice, 0, idle+1"); },
       Severity::Error, "menu.asm", "  JumpIfEq $choice, 0, idle+1", "in the middle of Halt"},
      {"a missing picture", [](Discs& d) { d.first.erase("setup_res/back.bmp"); }, Severity::Error,
       "menu.asm", "  LoadPicture 0, \"back.bmp\"",
       "LoadPicture at 0x0002: picture \"back.bmp\" is not in setup_res"},
      {"a mask of the wrong size", [](Discs& d) { d.first["setup_res/button_m.bmp"] = Bmp(15, 8); },
       Severity::Error, "menu.asm", "  LoadPicture 1, \"button.bmp\"",
       "mask \"button_m.bmp\" is 15x8, but its picture \"button.bmp\" is 16x8"},
      {"a count that disagrees", [](Discs& d) { d.Replace("FILE_NAME_COUNT=2", "FILE_NAME_COUNT=3"); },
       Severity::Error, "disc1/install.ini", "FILE_NAME_COUNT",
       "FILE_NAME_COUNT is 3, but [GAME1] has no FILE_NAME02"},
      {"a file on no disc", [](Discs& d) { d.first.erase("game1/data.pak"); }, Severity::Error,
       "disc1/install.ini", "FILE_NAME01", "FILE_NAME01 \"data.pak\" is on none of the discs"},
      {"a size 20 % off", [](Discs& d) { d.Replace("KOE_SIZE=100", "KOE_SIZE=120"); }, Severity::Warning,
       "disc1/install.ini", "KOE_SIZE", "hold 100,000 bytes, 100 units: 20 % off: write KOE_SIZE=100"},
      {"a name too long",
       [&](Discs& d) {
         // The key and the file on the disc are renamed together; with the key alone changed, the
         // file would also be on no disc. Copying the bytes of data.pak keeps GAME_SIZE right. The
         // old data.pak stays, as a file that no key lists draws no message.
         d.Replace("FILE_NAME01=data.pak", "FILE_NAME01=" + longName);
         d.first["game1/" + longName] = d.first["game1/data.pak"];
       },
       Severity::Error, "disc1/install.ini", "FILE_NAME01", "FILE_NAME01 would be 260 bytes once installed"},

      // More of the script.
      {"an unknown opcode", [](Discs& d) { d.ReplaceInMenu("  AskGameDisc\n", "  .u16 999\n"); },
       Severity::Error, "menu.asm", "  .u16 999", "opcode 999 at 0x"},
      {"a variable the file does not declare",
       [](Discs& d) { d.ReplaceInMenu("InstallRun $choice", "InstallRun $2"); }, Severity::Error, "menu.asm",
       "  InstallRun $2", "names variable $2, but the file declares variables $1 to $1"},
      {"a jump outside the file",
       [](Discs& d) { d.ReplaceInMenu("JumpIfEq $choice, 0, idle", "JumpIfEq $choice, 0, 0x7000"); },
       Severity::Error, "menu.asm", "  JumpIfEq $choice, 0, 0x7000", "is address 0x7000, outside the file"},
      {"a string cut off by the end of the file",
       [](Discs& d) { d.ReplaceInMenu("  EndScript\n", "  .u16 101\n  .bytes 0, 0, 3, 0x61\n"); },
       Severity::Error, "menu.asm", "  .u16 101",
       "operand 2, a string, has no 0 byte before the end of the file"},
      {"code that nothing reaches",
       [](Discs& d) { d.ReplaceInMenu("  EndScript\n", "  EndScript\n  Commit\n"); }, Severity::Warning,
       "menu.asm", "  EndScript", "EndScript at 0x"},
      {"a digit strip one pixel short", [](Discs& d) { d.first["setup_res/digits.bmp"] = Bmp(99, 10); },
       Severity::Error, "menu.asm", "  ShowNumber",
       "is 99x10, but ten cells of 10x10 from (0, 0) need 100x10"},
      {"a wipe order not of the window's size", [](Discs& d) { d.first["setup_res/wipe.bmp"] = Bmp(64, 47); },
       Severity::Error, "menu.asm", "  MaskWipeAll", "a wipe order has the window's size, 64x48"},
      {"a picture that is no BMP", [](Discs& d) { d.first["setup_res/button.bmp"] = "GIF89a"; },
       Severity::Error, "menu.asm", "  LoadPicture 1, \"button.bmp\"",
       "picture \"button.bmp\" does not load"},

      // More of install.ini.
      {"a window mask of the wrong size", [](Discs& d) { d.first["setup_res/mask.bmp"] = Bmp(64, 47); },
       Severity::Error, "disc1/install.ini", "wnd_MskFile", "is 64x47, but the window is 64x48"},
      {"a key the program does not read",
       [](Discs& d) { d.Replace("EXE_NAME=game.exe\n", "EXE_NAME=game.exe\nwnd_size_x=3\n"); },
       Severity::Warning, "disc1/install.ini", "wnd_size_x",
       "the program reads no key wnd_size_x in [M_install]"},
      {"a numbered key written with the wrong digits",
       [](Discs& d) { d.Replace("FILE_NAME01=data.pak", "FILE_NAME01=data.pak\nFILE_NAME1=x"); },
       Severity::Warning, "disc1/install.ini",
       "FILE_NAME1=", "the program reads FILE_NAME01, never FILE_NAME1"},
      {"an entry past its count",
       [](Discs& d) { d.Replace("FOLDER_NAME00=movies", "FOLDER_NAME00=movies\nFOLDER_NAME01=extra"); },
       Severity::Error, "disc1/install.ini", "FOLDER_NAME01",
       "FOLDER_NAME01 is never read: FOLDER_NAME_COUNT is 1"},
      {"a key given twice", [](Discs& d) { d.Replace("GAME_NO=1\n", "GAME_NO=1\ngame_no=2\n"); },
       Severity::Warning, "disc1/install.ini", "game_no", "the program reads only the first, on line 17"},
      {"a section given twice", [](Discs& d) { d.ini += "[M_install]\nAppName=Again\n"; }, Severity::Warning,
       "disc1/install.ini", "[M_install]\nAppName=Again", "[M_install] again"},
      {"a string longer than its buffer",
       [](Discs& d) { d.Replace("InstallStopMsg=Stop?", "InstallStopMsg=" + std::string(100, 'q')); },
       Severity::Error, "disc1/install.ini", "InstallStopMsg",
       "is 100 bytes; the program reads only the first 99"},
      {"a number that is none", [](Discs& d) { d.Replace("wnd_siz_x=64", "wnd_siz_x=64px"); },
       Severity::Warning, "disc1/install.ini", "wnd_siz_x", "reads only the 64 at its start"},
      {"a count kept in 8 bits", [](Discs& d) { d.Replace("FOLDER_NAME_COUNT=1", "FOLDER_NAME_COUNT=257"); },
       Severity::Error, "disc1/install.ini", "FOLDER_NAME_COUNT", "kept in 8 bits: 257 reads as 1"},
      {"more titles than the program takes", [](Discs& d) { d.Replace("InstNo_COUNT=1", "InstNo_COUNT=11"); },
       Severity::Error, "disc1/install.ini", "InstNo_COUNT",
       "InstNo_COUNT is 11: the program takes 0 to 10 titles"},
      {"a title section that is not there", [](Discs& d) { d.ini.erase(d.ini.find("[GAME1]")); },
       Severity::Error, "disc1/install.ini", "InstNo_0",
       "InstNo_0 names [GAME1], which install.ini does not have"},
      {"a voice size without its folder", [](Discs& d) { d.Replace("KOE_FOLDER=voice\n", ""); },
       Severity::Error, "disc1/install.ini", "KOE_SIZE", "but there is no KOE_FOLDER"},
      {"a disc name that begins no mark", [](Discs& d) { d.second["disk.id"] = "LINX2"; }, Severity::Error,
       "disc1/install.ini", "DISK_NAME1", "DISK_NAME1 \"LINT2\" begins the mark of none of the discs given"},
      {"a disc without its mark", [](Discs& d) { d.second.erase("disk.id"); }, Severity::Error,
       "disc2/disk.id", nullptr, "no disc prompt finds this disc"},
      {"a file on a disc the title does not name",
       [](Discs& d) {
         // The count and the entry go together, since an entry past its count is a fault in its
         // own right. The voice folder lies wholly on the second disc, which the title now no
         // longer names.
         d.Replace("DISK_NAME_COUNT=2", "DISK_NAME_COUNT=1");
         d.Replace("DISK_NAME1=LINT2\n", "");
       },
       Severity::Error, "disc1/install.ini", "KOE_FOLDER", "is on disc 2 ("},
      {"a file on two of the title's discs", [](Discs& d) { d.second["game1/game.exe"] = "MZ"; },
       Severity::Warning, "disc1/install.ini", "FILE_NAME00", "is on disc 1 ("},
      {"a file of a folder on two of the title's discs",
       [](Discs& d) { d.second["game1/movies/OP.MPG"] = "m"; }, Severity::Warning, "disc1/install.ini",
       "FOLDER_NAME00", "its file \"op.mpg\" is on disc 1 ("},
      {"a folder holding a folder", [](Discs& d) { d.first["game1/movies/extra/a.mpg"] = "m"; },
       Severity::Error, "disc1/install.ini", "FOLDER_NAME00", "holds the folder \"extra\" on disc 1"},
      {"a file listed as a folder", [](Discs& d) { d.Replace("FILE_NAME01=data.pak", "FILE_NAME01=movies"); },
       Severity::Error, "disc1/install.ini", "FILE_NAME01", "is a folder: list a folder as FOLDER_NAME"},
      {"a missing document", [](Discs& d) { d.first.erase("setup_res/readme.txt"); }, Severity::Error,
       "disc1/install.ini", "DOCUMENT", "DOCUMENT \"readme.txt\" is not in setup_res"},
      {"a program to start that no title copies",
       [](Discs& d) { d.Replace("EXE_NAME=game.exe", "EXE_NAME=run.exe"); }, Severity::Warning,
       "disc1/install.ini", "EXE_NAME", "[GAME1] copies no EXE_NAME \"run.exe\""},
      {"a title the script starts that does not exist",
       [](Discs& d) { d.ReplaceInMenu("StartTitle 0", "StartTitle 1"); }, Severity::Error, "menu.asm",
       "  StartTitle 1", "install.ini has no title 1 (InstNo_1)"},
      {"two titles with one GAME_NO",
       [](Discs& d) {
         // The second title has a section of its own, so that its number is the one thing wrong.
         // It lists no files and gives no sizes, and no message is expected about that.
         d.Replace("InstNo_COUNT=1\nInstNo_0=GAME1", "InstNo_COUNT=2\nInstNo_0=GAME1\nInstNo_1=GAME2");
         d.ini += "[GAME2]\nGAME_NO=1\nGAME_TITLE=Two\n";
       },
       Severity::Error, "disc1/install.ini", "GAME_NO=1\nGAME_TITLE=Two", "GAME_NO 1 is [GAME1]'s too"},
      {"developer switches left on the disc",
       [](Discs& d) { d.first["InstallDebug.ini"] = "[Debug]\nRegiInst=1\n"; }, Severity::Warning,
       "disc1/InstallDebug.ini", nullptr, "developer switches on the disc"},
      {"no disc mark named", [](Discs& d) { d.Replace("DISK_MARK=disk.id\n", ""); }, Severity::Error,
       "disc1/install.ini", "[M_install]", "DISK_MARK is empty"},
  };
  // Every round starts from a fresh Discs, so faults never add up.
  for (const Fault& fault : faults) {
    Discs discs;
    fault.make(discs);
    const std::vector<LintMessage> messages = Check(discs);
    // An assertion, because messages[0] below needs an element. A wrong count therefore ends the
    // whole table at that row, while the later expectations let the following rows run.
    ASSERT_EQ(messages.size(), 1u) << fault.what << ":\n" << Printed(messages);
    const LintMessage& m = messages[0];
    EXPECT_EQ(m.severity, fault.severity) << fault.what << ": " << Printed(messages);
    EXPECT_EQ(m.file, (root_ / fault.file).string()) << fault.what;
    // Lines are looked up in the text after the fault was made, since a fault may add or drop
    // lines. Any file other than menu.asm is looked up in install.ini; rows about other files name
    // no line.
    const std::string& text = std::string(fault.file) == "menu.asm" ? discs.menu : discs.ini;
    EXPECT_EQ(m.line, fault.line == nullptr ? 0 : LineOf(text, fault.line)) << fault.what << ": " << m.text;
    EXPECT_NE(m.text.find(fault.text), std::string::npos) << fault.what << ": " << m.text;
  }
}

// The disc carries only the compiled script: without its source a message
// names install.dat and the instruction's address. A source that does not
// assemble to the disc's install.dat is not taken for its lines.
TEST_F(Lint, WithoutItsSourceAScriptFaultNamesItsAddress) {
  // Check now passes an empty source path, so the linter has only install.dat to go by.
  withSource_ = false;
  Discs discs;
  discs.ReplaceInMenu("JumpIfEq $choice, 0, idle", "JumpIfEq $choice, 0, idle+1");
  // Halt fills two bytes at 0x00a4 and 0x00a5, so idle+1 is 0x00a5, one byte into it. InstallMenu
  // takes the next four bytes, which puts JumpIfEq at 0x00aa. An instruction added to kMenu before
  // this point moves all three addresses.
  const std::string expected =
      (Disc1() / "install.dat").string() +
      ": error: JumpIfEq at 0x00aa: operand 3 is address 0x00a5, in the middle of Halt at "
      "0x00a4 (1 byte into it)\n";
  EXPECT_EQ(Printed(Check(discs)), expected);

  // This must come after Check, which wipes the folder and writes the matching source. The
  // replacement has a further Commit and lacks the +1, so it assembles to other bytes than the
  // disc holds. The linter is called directly to leave the disc as it is; a warning about the
  // source then comes before the same message by address.
  Put(Source(), std::string(kMenu) + "  Commit\n");
  LintReport report;
  LintProduct({{Disc1().string(), Disc2().string()}, Source().string()}, report);
  EXPECT_EQ(Printed(report.Messages()), Source().string() + ": warning: does not assemble to " +
                                            (Disc1() / "install.dat").string() +
                                            ", so messages name addresses of install.dat\n" + expected);
}

// The edges of the rules that compare: a path of exactly 259 bytes and a
// strip exactly ten cells wide (that one is the whole product's) pass.
TEST_F(Lint, RulesHoldAtTheirEdges) {
  Discs discs;
  // The installed folder "C:\Program Files\Studio\Lint\game1\" takes 35 bytes, and 35 + 224 = 259.
  // One n more gives the 260 that the fault table expects to be refused.
  const std::string name(224, 'n');
  discs.Replace("FILE_NAME01=data.pak", "FILE_NAME01=" + name);
  discs.first["game1/" + name] = discs.first["game1/data.pak"];
  EXPECT_EQ(Printed(Check(discs)), "");
}

// Each size against the 100,000 bytes its files hold: up to 5 % off either
// way it passes, past that, or missing, a warning names the value to write.
TEST_F(Lint, SizesAreMeasuredOnTheDiscs) {
  // One size key with one value, and what the linter should say of it.
  struct Case {
    const char* key;
    const char* value;     // null: the key left out
    const char* expected;  // part of the one warning; null: none
  };
  // The difference is taken against the measured size, not the written one: 95 is 5 of 100 units
  // off, or 5 %, and passes, though 5 of 95 would be over the limit. 94 and 106 are both 6 % off
  // and draw the warning. Leaving the key out says something different for each of the three
  // sizes, because it has a different effect on each.
  const Case cases[] = {
      {"GAME_SIZE", "100", nullptr},
      {"GAME_SIZE", "96", nullptr},
      {"GAME_SIZE", "104", nullptr},
      {"GAME_SIZE", "95", nullptr},
      {"GAME_SIZE", "105", nullptr},
      {"GAME_SIZE", "94",
       "GAME_SIZE is 94 (units of 1000 bytes), but [GAME1]'s files and folders hold 100,000 "
       "bytes, 100 units: 6 % off: write GAME_SIZE=100"},
      {"GAME_SIZE", "106", "6 % off: write GAME_SIZE=100"},
      {"GAME_SIZE", nullptr,
       "[GAME1] has no GAME_SIZE, so the menu counts its game as 1,885,768 units (1.88 GB); its files and "
       "folders hold 100,000 bytes: write GAME_SIZE=100"},
      {"KOE_SIZE", "95", nullptr},
      {"KOE_SIZE", "105", nullptr},
      {"KOE_SIZE", "94",
       "KOE_SIZE is 94 (units of 1000 bytes), but KOE_FOLDER \"voice\"'s files hold 100,000 bytes, 100 "
       "units: 6 % "
       "off: write KOE_SIZE=100"},
      {"KOE_SIZE", "106", "6 % off: write KOE_SIZE=100"},
      {"KOE_SIZE", nullptr,
       "[GAME1] has no KOE_SIZE, so it has no voice part and KOE_FOLDER \"voice\" is never copied; the "
       "folder "
       "holds 100,000 bytes: write KOE_SIZE=100"},
      {"BGM_SIZE", "104", nullptr},
      {"BGM_SIZE", "96", nullptr},
      {"BGM_SIZE", "106",
       "BGM_FOLDER \"music\"'s files hold 100,000 bytes, 100 units: 6 % off: write BGM_SIZE=100"},
      {"BGM_SIZE", nullptr, "[GAME1] has no BGM_SIZE, so it has no music part"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.key) + "=" + (c.value ? c.value : "(missing)");
    Discs discs;
    // The newline is part of the text searched for, so leaving a key out removes its whole line
    // and no blank one stays behind.
    const std::string right = std::string(c.key) + "=100\n";
    discs.Replace(right, c.value ? std::string(c.key) + "=" + c.value + "\n" : std::string());
    const std::vector<LintMessage> messages = Check(discs);
    // Nothing may be printed at all here, which also shows that the other two sizes still pass.
    if (c.expected == nullptr) {
      EXPECT_EQ(Printed(messages), "") << what;
      continue;
    }
    ASSERT_EQ(messages.size(), 1u) << what << ":\n" << Printed(messages);
    EXPECT_EQ(messages[0].severity, Severity::Warning) << what;
    // The key's line, or without it its section's.
    EXPECT_EQ(messages[0].line, LineOf(discs.ini, c.value ? c.key : "[GAME1]")) << what;
    EXPECT_NE(messages[0].text.find(c.expected), std::string::npos) << what << ": " << messages[0].text;
  }
}

// autorun.inf names the program Windows starts from the disc and the
// drive's icon, relative to the disc's root; the disc's `install` stands
// for install.exe, the Windows build that takes its place.
TEST_F(Lint, AutorunNamesAProgramAndAnIconOnTheDisc) {
  // One autorun.inf with the files it may refer to. Where expected is null, the severity is a
  // filler that nothing reads.
  struct Case {
    const char* what;
    const char* autorun;
    std::map<std::string, std::string> files;  // beside it on disc 1
    Severity severity;
    const char* expected;  // part of the one message; null: none
  };
  // Neither file is part of the whole product, so each case lists what it needs on the disc. The
  // folder setup_res is there regardless, which lets one case name it as the program.
  const std::map<std::string, std::string> both = {{"setup.exe", "MZ"}, {"setup_res/disc.ico", "icon"}};
  // The passing cases show how names are matched: without regard to case, with a backslash between
  // folders, without the quotes and the arguments after them, and without an icon's index, so that
  // setup_res\DISC.ico,0 finds setup_res/disc.ico. A wrong program is an error, while a wrong icon
  // is only a warning.
  const Case cases[] = {
      {"both there", "[autorun]\nopen=setup.exe\nicon=setup_res\\disc.ico\n", both, Severity::Warning,
       nullptr},
      {"names in other case, an icon's index, a quoted program with arguments",
       "; comment\n[AutoRun]\nOPEN=\"Setup.EXE\" /auto\nIcon = setup_res\\DISC.ico,0\n", both,
       Severity::Warning, nullptr},
      {"install.exe by the program's Linux name",
       "[autorun]\nopen=install.exe\nicon=install.exe\n",
       {{"install", "ELF"}},
       Severity::Warning,
       nullptr},
      {"no [autorun] section", "[other]\nopen=setup.exe\n", both, Severity::Error,
       "has no [autorun] section"},
      {"no program", "[autorun]\nicon=setup_res\\disc.ico\n", both, Severity::Error,
       "names no program (open=)"},
      {"a program not on the disc", "[autorun]\nopen=start.exe\nicon=setup_res\\disc.ico\n", both,
       Severity::Error, "open=start.exe is not on the disc"},
      {"install.exe without either build", "[autorun]\nopen=install.exe\nicon=setup_res\\disc.ico\n", both,
       Severity::Error, "open=install.exe is not on the disc"},
      {"a folder for a program", "[autorun]\nopen=setup_res\nicon=setup_res\\disc.ico\n", both,
       Severity::Error, "open=setup_res is not on the disc"},
      {"no icon", "[autorun]\nopen=setup.exe\n", both, Severity::Warning, "names no icon (icon=)"},
      {"an icon not on the disc", "[autorun]\nopen=setup.exe\nicon=disc.ico\n", both, Severity::Warning,
       "icon=disc.ico is not on the disc"},
  };
  for (const Case& c : cases) {
    Discs discs;
    // The whole product has no autorun.inf and passes, so the file is optional; its rules apply
    // only once it is there.
    discs.first["autorun.inf"] = c.autorun;
    for (const auto& [name, bytes] : c.files) discs.first[name] = bytes;
    const std::vector<LintMessage> messages = Check(discs);
    if (c.expected == nullptr) {
      EXPECT_EQ(Printed(messages), "") << c.what;
      continue;
    }
    ASSERT_EQ(messages.size(), 1u) << c.what << ":\n" << Printed(messages);
    EXPECT_EQ(messages[0].severity, c.severity) << c.what;
    EXPECT_EQ(messages[0].file, (Disc1() / "autorun.inf").string()) << c.what;
    EXPECT_NE(messages[0].text.find(c.expected), std::string::npos) << c.what << ": " << messages[0].text;
  }
}

// The walk through the code on its own, on small scripts: what it takes for
// code, and what it leaves.
struct WalkCase {
  // One short script, with the complete text expected of the walk rather than a part of it.
  const char* what;
  const char* source;
  const char* expected;  // the messages, one a line, without the file
};

// Addresses can be worked out by hand. The variable count fills the first two bytes, so code
// begins at 0x0002. Call and Jump take 6 bytes, a 2-byte opcode and a 4-byte address; Halt and
// Commit take 2. In "Call a, Jump a+1, a: Halt" the Jump is thus at 0x0008 and Halt at 0x000e, and
// a+1 is 0x000f, one byte into it.
TEST(LintScript, TheWalkFollowsWhatCanRunAndNothingElse) {
  const WalkCase cases[] = {
      {"handlers of none are no address", "AddRegion 0, 0, 1, 1, none, none, none\nHalt\n", ""},
      {"a jump to none is one", "Jump none\n",
       "error: Jump at 0x0002: operand 1 is address 0xffffffff, outside the file (8 bytes)\n"},
      {"every kind of target is followed",
       "Spawn 1, t\nCall s\nAddRegion 0, 0, 1, 1, e, none, c\nHalt\nt: StopThread\ns: Return\ne: "
       "StopThread\nc: EndScript\n",
       ""},
      {"an address in the variable count", "Call 1\nEndScript\n",
       "error: Call at 0x0002: operand 1 is address 0x0001, inside the variable count at the start of the "
       "file, not code\n"},
      {"code that goes on off the end", "Commit\n",
       "warning: Commit at 0x0002: the code runs off the end of the file after it; the menu ends there as at "
       "EndScript\n"},
      {"StopThread at the end is a handler's end", "StopThread\n", ""},
      {"a Return is not taken to go on", "Return\n.bytes 7\n", ""},
      {"a Halt leaves what follows unreached", "Halt\nCommit\n",
       "warning: Halt at 0x0002: nothing reaches the 2 bytes after it (0x0004 to 0x0005)\n"},
      {"a byte after the last instruction", "EndScript\n.bytes 1\n",
       "warning: EndScript at 0x0002: nothing reaches the 1 byte after it (0x0004 to 0x0004)\n"},
      {"a target inside an instruction reached by falling through",
       "JumpIfEq 0, 0, b+2\nb: SetVar $1, 5\nEndScript\n",
       "error: JumpIfEq at 0x0002: operand 3 is address 0x0016, in the middle of SetVar at 0x0014 (2 bytes "
       "into it)\n"},
      {"a target inside an instruction another target reaches", "Call a\nJump a+1\na: Halt\n",
       "error: Jump at 0x0008: operand 1 is address 0x000f, in the middle of Halt at 0x000e (1 byte into "
       "it)\n"},
      {"variable 0", ".vars 1\nSetVar $0, 1\nEndScript\n",
       "error: SetVar at 0x0002: operand 1 names variable $0, but the file declares variables $1 to $1\n"},
      {"a selector past the variables", ".vars 0\nWait $1\nEndScript\n",
       "error: Wait at 0x0002: operand 1 names variable $1, but the file declares no variables\n"},
      {"an operand cut off", "Commit\n.u16 4\n.bytes 0, 0, 1\n",
       "error: Wait at 0x0004: the file ends inside operand 1; the instruction is cut off\n"},
      {"an opcode cut off", "Commit\n.bytes 1\n",
       "error: Commit at 0x0002: the code after it is cut off: the file ends inside the next opcode\n"},
      {"a file of only the count", ".vars 0\n",
       "error: the file holds no code after its variable count; the menu ends at once\n"},
      {"a file too short for the count", ".vars none\n.bytes 0\n",
       "error: the file is 1 bytes: it has no variable count and no code, and the menu ends at its first "
       "step\n"},
  };
  for (const WalkCase& c : cases) {
    // The checker needs only the image and a name to print; no source is given, so messages carry
    // addresses and no line numbers.
    ScriptCode code;
    code.file = "install.dat";
    std::string errors;
    // The .var line in front gives each script one variable, $1, so cases can use it without
    // declaring it. A case with its own .vars line sets the count itself, and ".vars none" leaves
    // the count out of the file.
    ASSERT_TRUE(Assemble(std::string(".var v\n") + c.source, "t.asm", code.image, errors))
        << c.what << errors;
    LintReport report;
    CheckScriptCode(code, report);
    std::string got;
    for (const LintMessage& m : report.Messages()) {
      // The file name and the colon after it are cut off by length, which keeps the expected texts
      // short. This holds only while no line number stands between them and the severity.
      got += FormatLintMessage(m).substr(std::string("install.dat: ").size()) + "\n";
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// The command itself: the format of its lines, the summary and the exit
// codes, on the demo product's disc as the build lays it out.
class LintCommandLine : public Lint {
 protected:
  // Runs the built tool through the shell and returns its exit code, or -1 if it did not exit
  // normally. Both output streams go to one file, so out holds messages and summary together. args
  // reaches the shell as it is, so callers put quotes around their paths.
  int Run(const std::string& args, std::string& out) {
    // The demo test lays out no discs, and the shell cannot create out.txt in a folder that is not
    // there.
    fs::create_directories(root_);
    const std::string command =
        "'" OSTREL_TOOL_PATH "' lint " + args + " >'" + (root_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(root_ / "out.txt");
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// The demo as the build lays it out, with all its discs.
TEST_F(LintCommandLine, TheDemoPassesWithNoWarning) {
  std::string discs;
  std::istringstream list(OSTREL_DEMO_DISCS);
  for (std::string disc; std::getline(list, disc, '|');) {
    // The first disc is the plain argument and each later one follows its own --disc: a list "a|b"
    // becomes 'a' --disc 'b'.
    discs += (discs.empty() ? "'" : " --disc '") + disc + "'";
  }
  std::string out;
  EXPECT_EQ(Run(discs, out), 0);
  EXPECT_EQ(out, "ostrel lint: no errors or warnings\n");
  // Its menu's source is the one its install.dat was made from.
  const fs::path source = fs::path(OSTREL_SOURCE_DIR) / "demo" / "menu.asm";
  // Without the demo's source in the tree, the test ends with the checks already made.
  if (!fs::exists(source)) return;
  EXPECT_EQ(Run(discs + " --source '" + source.string() + "'", out), 0);
  EXPECT_EQ(out, "ostrel lint: no errors or warnings\n");
}

TEST_F(LintCommandLine, PrintsLikeACompilerAndFailsOnlyOnAnError) {
  Discs discs;
  discs.Replace("KOE_SIZE=100", "KOE_SIZE=150");  // a warning
  // Called for the discs it leaves in the folder; the tool reads those, and the returned messages
  // are not needed.
  Check(discs);
  const std::string disc1 = Disc1().string(), disc2 = Disc2().string();
  std::string out;
  // A warning alone leaves the exit code at 0. The size is 50 units over the measured 100, hence
  // 50 % off.
  EXPECT_EQ(Run("'" + disc1 + "' --disc '" + disc2 + "'", out), 0);
  EXPECT_EQ(
      out,
      disc1 + "/install.ini:" + std::to_string(LineOf(discs.ini, "KOE_SIZE")) +
          ": warning: KOE_SIZE is 150 (units of 1000 bytes), but KOE_FOLDER \"voice\"'s files hold 100,000 "
          "bytes, 100 units: 50 % off: write KOE_SIZE=100\nostrel lint: 0 errors, 1 warning\n");

  // Without its second disc the product has files on no disc it was given.
  EXPECT_EQ(Run("'" + disc1 + "'", out), 1);
  // With disc 2 not given, no disc carries the mark LINT2, which is the one error. The size
  // warning from above is gone, as the voice files it was measured on were all on that disc.
  EXPECT_NE(out.find(disc1 + "/install.ini:" + std::to_string(LineOf(discs.ini, "DISK_NAME1")) + ": error: "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ostrel lint: 1 error, 0 warnings\n"), std::string::npos) << out;

  // Exit code 2 means a command line without a first disc, whether it is empty or has only --disc.
  // A first disc that is named but does not exist counts as an ordinary error, with a message, a
  // summary and exit code 1.
  EXPECT_EQ(Run("", out), 2);
  EXPECT_EQ(Run("--disc '" + disc2 + "'", out), 2);
  EXPECT_EQ(Run("'" + (root_ / "nothing").string() + "'", out), 1);
  EXPECT_EQ(out,
            (root_ / "nothing").string() + ": error: no such folder\nostrel lint: 1 error, 0 warnings\n");
}

}  // namespace
}  // namespace ostrel::tools
