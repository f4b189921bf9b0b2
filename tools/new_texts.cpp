// The texts `ostrel new` writes: the menu source, a title screen with four
// buttons that light under the pointer and a progress screen for an
// install, its rollback and an uninstall (the smallest menu that does all a
// product needs, written to be read and grown by its maker), and the README.
#include <cstring>
#include <string>
#include <utility>

#include "tools/new_product.h"

namespace ostrel::tools {

// The script runs from main straight into title_regions, whose Commit shows the first frame:
// show_title_screen only sets layers visible. A click that leads nowhere jumps back to idle. Once
// show_progress has run, the pointer is suspended and the regions are cleared, so each way back
// must go through leave_progress, which hides the progress layers and jumps to title_regions to
// resume the pointer and add the regions again. The progress threads share $busy and $width with
// the main code, which reads $busy itself only after the two PauseId 1 lines.
std::string ProductMenuSource(const std::string& name) {
  // The layout is written as plain numbers, so a change to the sizes in new_product.h or to a
  // position must be repeated here. A button's picture, its lit copy and its region share one
  // corner, and its label sits 24 right and 9 down: the first button is at 40, 170 and its label
  // at 64, 179. The bar lies 4 pixels inside the trough, and both progress threads scale to its
  // 400 pixels. The raw string ends at the first closing bracket directly followed by a double
  // quote, so the script must not contain that pair.
  std::string source = R"(; @NAME@: the menu. `ostrel asm menu.asm -o disc1/install.dat` makes
; the disc's install.dat from it (docs/script-assembly.md has the syntax).
;
; The title screen shows the product's name and four buttons: install,
; uninstall, read me and quit. A button lights up while the pointer is on
; it: its lit copy, a layer above it, is shown by the region's enter code
; and hidden by its leave code. An install or an uninstall shows the
; progress screen, where a thread of its own draws the bar, the title
; being copied and the time left, until the engine is done.
;
; Layers, bottom to top:
;   0      title background      100      progress background
;   10-13  buttons               101      heading
;   15-18  their lit copies      102      title being copied
;   20-23  button labels         104-105  time left and its label
;   40-41  name and status line  112-113  the bar's trough and the bar

.var result     ; what the last menu or run answered
.var state      ; the installed state: 0 nothing, 1 everything, 2 some of it
.var busy       ; the install or uninstall the progress thread follows is under way
.var width      ; the bar's width in pixels

main:
  Call load_screens
  Call show_title_screen

; The title screen waits here for a press on a button. Its first frame, and
; the first after the progress screen, come with the regions in place.
title_regions:
  ResumePointer
  ClearRegions
  AddRegion 40, 170, 200, 40, install_enter, install_leave, install_click
  AddRegion 40, 220, 200, 40, uninstall_enter, uninstall_leave, uninstall_click
  AddRegion 40, 270, 200, 40, readme_enter, readme_leave, readme_click
  AddRegion 40, 320, 200, 40, quit_enter, quit_leave, quit_click
  Call show_status
  Commit
idle:
  Halt

; ---------------------------------------------------------------- buttons

install_click:
  InstallMenu $result            ; the install menu and its summary: 1 to go on
  JumpIfEq $result, 0, idle
  ShowText 101, 0, 560, 44, 0, 255, 255, 255, "Installing"
  Call show_progress
  Spawn 1, install_progress
  InstallRun $result             ; copies; 1 when every title is in
  PauseId 1                      ; the progress thread draws its last reading
  PauseId 1
  JumpIfEq $result, 1, leave_progress
  GetUninstalling $busy          ; 1: stopped or a disc refused, the rollback is prepared
  JumpIfNe $busy, 1, leave_progress
  ShowText 101, 0, 560, 44, 0, 255, 220, 200, "Rolling back"
  Spawn 2, uninstall_progress
  RollbackRun
  PauseId 2
  PauseId 2
  Jump leave_progress

uninstall_click:
  GetInstalledState $state
  JumpIfEq $state, 0, idle       ; nothing is installed: nothing to remove
  UninstallMenu $result
  JumpIfEq $result, 0, idle
  ShowText 101, 0, 560, 44, 0, 255, 255, 255, "Uninstalling"
  Call show_progress
  Spawn 2, uninstall_progress
  UninstallRun
  PauseId 2
  PauseId 2
  Jump leave_progress

readme_click:
  ShowDocument                   ; DOCUMENT of install.ini, in setup_res
  Jump idle

quit_click:
  EndScript

; The lit copies follow the pointer.
install_enter:
  SetVisible 15, 1
  Commit
  StopThread
install_leave:
  SetVisible 15, 0
  Commit
  StopThread
uninstall_enter:
  SetVisible 16, 1
  Commit
  StopThread
uninstall_leave:
  SetVisible 16, 0
  Commit
  StopThread
readme_enter:
  SetVisible 17, 1
  Commit
  StopThread
readme_leave:
  SetVisible 17, 0
  Commit
  StopThread
quit_enter:
  SetVisible 18, 1
  Commit
  StopThread
quit_leave:
  SetVisible 18, 0
  Commit
  StopThread

; ------------------------------------------------------- progress threads

; Follows the install while the engine copies.
install_progress:
  GetInstallBusy $busy
  GetOverallScaled $width, 400
  SetSourceRect 113, 0, 0, $width, 14
  ShowTitleName 102, 1, 560, 28, 0, 255, 255, 255
  ShowTimeLeft 104, 1, 200, 28, 0, 255, 240, 180, 0
  Commit
  JumpIfEq $busy, 0, install_read
  Wait 50
  Jump install_progress
install_read:
  StopThread

; Follows an uninstall or a rollback until the engine is done with it.
uninstall_progress:
  GetUninstalling $busy
  GetUninstallScaled $width, 400
  SetSourceRect 113, 0, 0, $width, 14
  Commit
  JumpIfEq $busy, 0, uninstall_read
  Wait 50
  Jump uninstall_progress
uninstall_read:
  StopThread

; ---------------------------------------------------------------- screens

load_screens:
  CreateFont 0, -32, 0, 700, "ＭＳ Ｐゴシック"
  CreateFont 1, -18, 0, 700, "ＭＳ Ｐゴシック"
  LoadPicture 0, "back.bmp", ""
  ShowText 40, 0, 560, 44, 0, 255, 255, 255, "@NAME@"
  SetPosition 40, 40, 60
  LoadPicture 10, "button.bmp", "button_mask.bmp"
  SetPosition 10, 40, 170
  LoadPicture 11, "button.bmp", "button_mask.bmp"
  SetPosition 11, 40, 220
  LoadPicture 12, "button.bmp", "button_mask.bmp"
  SetPosition 12, 40, 270
  LoadPicture 13, "button.bmp", "button_mask.bmp"
  SetPosition 13, 40, 320
  LoadPicture 15, "button_lit.bmp", "button_mask.bmp"
  SetPosition 15, 40, 170
  LoadPicture 16, "button_lit.bmp", "button_mask.bmp"
  SetPosition 16, 40, 220
  LoadPicture 17, "button_lit.bmp", "button_mask.bmp"
  SetPosition 17, 40, 270
  LoadPicture 18, "button_lit.bmp", "button_mask.bmp"
  SetPosition 18, 40, 320
  ShowText 20, 1, 160, 28, 0, 255, 255, 255, "Install"
  SetPosition 20, 64, 179
  ShowText 21, 1, 160, 28, 0, 255, 255, 255, "Uninstall"
  SetPosition 21, 64, 229
  ShowText 22, 1, 160, 28, 0, 255, 255, 255, "Read me"
  SetPosition 22, 64, 279
  ShowText 23, 1, 160, 28, 0, 255, 255, 255, "Quit"
  SetPosition 23, 64, 329
  LoadPicture 100, "progress.bmp", ""
  SetPosition 101, 40, 60
  SetPosition 102, 40, 150
  LoadPicture 112, "trough.bmp", ""
  SetPosition 112, 40, 200
  LoadPicture 113, "bar.bmp", ""
  SetPosition 113, 44, 204
  ShowText 105, 1, 120, 28, 0, 170, 200, 230, "Time left"
  SetPosition 105, 40, 250
  SetPosition 104, 160, 250
  Return

; The status line under the buttons says what is installed; the caller
; commits.
show_status:
  GetInstalledState $state
  JumpIfEq $state, 1, status_all
  JumpIfEq $state, 2, status_some
  ShowText 41, 1, 560, 28, 0, 220, 225, 255, "Not installed yet: press Install to begin."
  Jump status_shown
status_all:
  ShowText 41, 1, 560, 28, 0, 220, 225, 255, "Installed."
  Jump status_shown
status_some:
  ShowText 41, 1, 560, 28, 0, 220, 225, 255, "Partly installed: Install adds the rest."
status_shown:
  SetPosition 41, 40, 400
  SetVisible 41, 1
  Return

; The title screen, its buttons unlit; the caller commits.
show_title_screen:
  SetVisible 0, 1
  SetVisible 10, 1
  SetVisible 11, 1
  SetVisible 12, 1
  SetVisible 13, 1
  SetVisible 20, 1
  SetVisible 21, 1
  SetVisible 22, 1
  SetVisible 23, 1
  SetVisible 40, 1
  Return

; The progress screen over the title screen, its bar empty. The pointer
; rests meanwhile, so the lit button goes out.
show_progress:
  SuspendPointer
  ClearRegions
  SetVisible 15, 0
  SetVisible 16, 0
  SetVisible 17, 0
  SetVisible 18, 0
  SetSourceRect 113, 0, 0, 0, 14
  ShowText 102, 1, 560, 28, 0, 255, 255, 255, "Getting ready"
  ShowTimeLeft 104, 1, 200, 28, 0, 255, 240, 180, 1
  SetVisible 100, 1
  SetVisible 101, 1
  SetVisible 102, 1
  SetVisible 104, 1
  SetVisible 105, 1
  SetVisible 112, 1
  SetVisible 113, 1
  Commit
  Return

; Back to the title screen, committed with its regions.
leave_progress:
  SetVisible 100, 0
  SetVisible 101, 0
  SetVisible 102, 0
  SetVisible 104, 0
  SetVisible 105, 0
  SetVisible 112, 0
  SetVisible 113, 0
  Jump title_regions
)";
  // Each pass searches from the start again and replaces one placeholder, 6 characters long, until
  // none is left. That ends only because the name does not contain the placeholder itself; NameOf
  // drops every @ and so guarantees it for MakeProduct. The name also lands inside a quoted string
  // of the script, where a double quote would end the string early. With the name "Star" the title
  // line shows "Star" and the first comment begins "; Star: the menu."
  for (std::size_t at; (at = source.find("@NAME@")) != std::string::npos;) source.replace(at, 6, name);
  return source;
}

// The text is built with bare \n ends, and MakeProduct writes it that way, beside the disc folders
// and not on a disc. The counts in product must be those the discs are laid out with, because the
// opening sentence and the lint command are made from them.
std::string ProductReadme(const std::string& name, const NewProduct& product) {
  std::string discs;
  // The count starts at 2 because the lint command already names disc1 as its main argument. Three
  // discs give " --disc disc2 --disc disc3"; a single disc gives an empty text and the command
  // stays "ostrel lint disc1 --source menu.asm". Each piece brings its own leading blank, since
  // the placeholder follows disc1 directly.
  for (int d = 2; d <= product.discs; ++d) discs += " --disc disc" + std::to_string(d);
  // The table of files and the steps repeat names that are set elsewhere: the files MakeProduct
  // writes, the keys of IniText and the pictures the menu loads. Nothing checks them against each
  // other, so a renamed file or key has to be changed here by hand. As in the menu's source, a
  // closing bracket directly before a double quote would end the raw string. A placeholder used
  // here needs an entry in the list below, or it stays in the README as written.
  std::string text = R"(# @NAME@

Made by `ostrel new`: a product of @TITLES@ on @DISCS@ that installs, uninstalls and shows
its document as it stands. Make it yours from here; Ostrel Install's guide,
docs/making-a-product.md, goes the whole way from this folder to a pressed disc.

## What is where

```
menu.asm              the menu's source: four buttons, lit under the pointer, and a progress screen
README.md             this file
disc1/                the first disc as it is pressed
  install             the program (Linux build); a disc for Windows carries install.exe
  install.ini         the settings: window, registry names, titles, discs, messages
  install.dat         the menu, assembled from menu.asm
  setup_res/          pictures (uncompressed 24-bit BMP), the window's mask, product.ico,
                      readme.txt (the document the "Read me" button shows)
  autorun.inf         starts install.exe when the disc goes into a Windows drive
  disk.id             the disc's mark: its first line is the disc's name (DISK_NAMEn)
  Title1/             a title's files: game.exe and the folder data/
disc2/ ...            further discs: their marks and the titles' files that lie there
```

## After every change

```
ostrel asm menu.asm -o disc1/install.dat
ostrel lint disc1@DISCLIST@ --source menu.asm
ostrel preview disc1 -o preview.png
```

`lint` ends with `ostrel lint: no errors or warnings` as the product stands; keep it so.

## Making it yours

1. Names: `AppName`, `REGPATH_COMPANY`, `REGPATH_PRODUCT` and `INSTALL_PATH` in
   install.ini, and `SystemMutex` when your titles hold a mutex while they run (the menu then
   does not start). The registry names must stay the same from the first pressing on.
2. Titles: put each title's files in its folder on the disc it lies on, list them as
   `FILE_NAMEnn` and `FOLDER_NAMEnn` (a folder is copied one level deep) and run lint: it
   names the `GAME_SIZE` to write (and `KOE_SIZE`, `BGM_SIZE` for voice and music folders).
3. Pictures: replace the BMP files of setup_res with your own art of the same sizes; a mask
   is bright where its picture shows. Write Japanese texts in install.ini and readme.txt in
   CP932 (Shift-JIS); menu.asm is UTF-8 and `ostrel asm` converts its strings.
4. The menu: buttons are `AddRegion` lines with enter, leave and click code in menu.asm;
   docs/script-assembly.md has the syntax, `ostrel dis` shows what a script holds.

## The disc image

```
genisoimage -J -r -V @VOLUME@ -o disc1.iso disc1
```
)";
  // The counts bring their noun with them, so that one title on three discs reads "a product of 1
  // title on 3 discs". The volume name is fixed, because the sample command makes the image of
  // disc1 only; a maker changes it for further discs.
  const std::pair<const char*, std::string> places[] = {
      {"@NAME@", name},
      {"@TITLES@", std::to_string(product.titles) + (product.titles == 1 ? " title" : " titles")},
      {"@DISCS@", std::to_string(product.discs) + (product.discs == 1 ? " disc" : " discs")},
      {"@DISCLIST@", discs},
      {"@VOLUME@", "DISC1"},
  };
  // The placeholders are replaced one after another over the whole text, so a value that held a
  // later placeholder would have that one filled in too, and a value that held its own would keep
  // the loop from ending. The values here are digits, plain words and a name, which NameOf has
  // cleared of @ when MakeProduct is the caller.
  for (const auto& [place, value] : places) {
    // The search starts again at the beginning after each replacement, so a placeholder may stand
    // in the text more than once or not at all. The length is measured for each one, as they
    // differ: 6 characters for @NAME@ and 10 for @DISCLIST@.
    for (std::size_t at; (at = text.find(place)) != std::string::npos;)
      text.replace(at, std::strlen(place), value);
  }
  return text;
}

}  // namespace ostrel::tools
