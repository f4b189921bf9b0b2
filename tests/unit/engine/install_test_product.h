// A small product for the install and uninstall tests: three titles on two
// discs, their install.ini beside the program (C:\ini, as the temporary
// copy has it) and the discs as two host folders that D: is switched
// between.
//
//   T1  disc 1: t1.exe, data\a.bin, voice\v1.ogg (KOE_SIZE 5)
//   T2  disc 1: t2.exe; disc 2: t2b.dat, bgm\m1.ogg (BGM_SIZE 7)
//   T3  disc 2: t3.exe
#pragma once

#include <string>

#include "engine_fixture.h"

namespace ostrel::installer::testing {

inline constexpr const char* kProductIni = R"([M_install]
REGPATH_PRODUCT=Product
MenuReg=Menu
InstNo_COUNT=3
InstNo_0=T1
InstNo_1=T2
InstNo_2=T3
DISK_MARK=disc.mrk
SAV_FOLDER_NAME=save
InstallMsg=done
[T1]
GAME_NO=1
GAME_FOLDER=T1
KOE_SIZE=5
KOE_FOLDER=voice
DISK_NAME_COUNT=1
DISK_NAME0=DISC1
FILE_NAME_COUNT=1
FILE_NAME00=t1.exe
FOLDER_NAME_COUNT=1
FOLDER_NAME00=data
[T2]
GAME_NO=2
GAME_FOLDER=T2
BGM_SIZE=7
BGM_FOLDER=bgm
DISK_NAME_COUNT=2
DISK_NAME0=DISC1
DISK_NAME1=DISC2
FILE_NAME_COUNT=2
FILE_NAME00=t2.exe
FILE_NAME01=t2b.dat
[T3]
GAME_NO=3
GAME_FOLDER=T3
DISK_NAME_COUNT=1
DISK_NAME0=DISC2
FILE_NAME_COUNT=1
FILE_NAME00=t3.exe
)";

// The message of an install.ini value that leaves its folder ("[T1] の
// FILE_NAME00").
inline std::string OutsideMessage(const std::string& where) {
  return "install.ini の " + where +
         " が、ディスクかインストール先のフォルダの外を指しています。絶対パス、ドライブ名、「.."
         "」は使えません。";
}

class ProductTest : public EngineTest {
 protected:
  void SetUp() override {
    Write("c/ini/install.ini", kProductIni);
    Write("d1/disc.mrk", "DISC1");
    Write("d1/T1/t1.exe", "t1 program");
    Write("d1/T1/data/a.bin", std::string(1500, 'a'));
    Write("d1/T1/voice/v1.ogg", "voice");
    Write("d1/T2/t2.exe", std::string(3000, '2'));
    Write("d2/disc.mrk", "DISC2");
    Write("d2/T2/t2b.dat", "t2b");
    Write("d2/T2/bgm/m1.ogg", "music");
    Write("d2/T3/t3.exe", "t3 program");
    SwapDisc("d1");
    app.IniPath = Text::Cut("C:\\ini\\install.ini");
    app.SourceFolder = Text::Cut("D:");
    app.ProgramFolder = Text::Cut("D:");
    app.ResourceFolder = Text::Cut("D:\\setup_res");
    app.InstallFolder = Text::Cut("C:\\Games\\Studio");
    const char* sections[] = {"T1", "T2", "T3"};
    app.TitleCount = 3;
    for (int i = 0; i < 3; ++i) {
      GameEntry& t = app.TitleTable[static_cast<std::size_t>(i)];
      t.sectionName = Text::Cut(sections[i]);
      t.folder = Text::Cut(sections[i]);
      t.gameNo = i + 1;
      t.gameSize = 1885768;
    }
    app.TitleTable[0].voiceSize = 5;
    app.TitleTable[1].bgmSize = 7;
    // Disc prompts are answered by changing the medium.
    ui.Respond([this](const test::FakeUi::Box& box) {
      if (box.text == "『DISC1』 に入れ替えて下さい。") SwapDisc("d1");
      if (box.text == "『DISC2』 に入れ替えて下さい。") SwapDisc("d2");
      if (box.buttons == platform::BoxButtons::Ok) return platform::BoxAnswer::Ok;
      return platform::BoxAnswer::Yes;
    });
  }

  // Status bytes as the dialogs leave them: 1 install (or remove) now.
  void Choose(int title, std::uint8_t game, std::uint8_t voice, std::uint8_t music) {
    GameEntry& t = app.TitleTable[static_cast<std::size_t>(title)];
    t.gameStatus = game;
    t.voiceStatus = voice;
    t.bgmStatus = music;
  }
  // What the install menu leaves when it has prepared an install.
  void Prepared() { app.Install.store(InstallPhase::Ready); }
  std::string Installed(const std::string& rest) const { return Read("c/Games/Studio/" + rest); }
  bool InstalledExists(const std::string& rest) const { return Exists("c/Games/Studio/" + rest); }
  std::uint32_t GameMark(int gameNo) {
    return Mark("Product\\Menu", ("Install GAME" + std::to_string(gameNo)).c_str());
  }
};

}  // namespace ostrel::installer::testing
