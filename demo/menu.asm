; Ostrel Demo Collection: the menu.
;
; The title screen shows the product's name, five buttons on the left
; (install, uninstall, readme, product information, exit) and a card for
; each of the three titles on the right; a press on a card starts that
; title. Every button and card lights up while the pointer is on it. The
; card of a title that is not installed is grey, says so under the title's
; name, does not light, and a press on it says so on the status line.
;
; An install or an uninstall wipes the progress screen in over the title
; screen and fades it out again at the end. While an install copies, a
; thread of its own draws the progress (the title and its number, how far
; its copy is as digits and as a bar, the file, the time left) and owns the
; stop button; a stopped install is rolled back before the menu returns.
;
; Layers, bottom to top:
;   0        title background           100      progress background
;   10-14    buttons                    101      heading
;   15-19    their lit copies           102-104  title, file, time left
;   20-24    button labels              105-108  the readings' labels
;   25-27    title cards                112-113  the bar's trough and the bar
;   28-30    their lit copies           120-123  per cent and title number
;   31-33    card labels                130      the spinning disc
;   34-36    cards of titles not installed
;   37-39    their labels
;   40-42    name, subtitle, status     140-142  stop button, lit, label
;   50-51    information panel

.var state      ; the installed state: 0 nothing, 1 everything, 2 some of it
.var result     ; what the last menu or run answered
.var panel      ; 1 while the information panel is up
.var busy       ; the install or uninstall the progress thread follows is under way
.var percent    ; readings of the progress threads
.var width
.var index
.var title      ; the title a card starts: 0 Harbor Lights, 1 Starfall, 2 Pocket Puzzle
.var answer     ; what the stop question answered
.var note       ; what the status line says next: 0 the installed state, 1 a stop, 2 an uninstall
.var inst0      ; 1 while the title of card 0, 1, 2 is installed
.var inst1
.var inst2
.var dim        ; 1 when the card being shown is that of a title not installed
.var playable   ; whether the title of the card pressed is installed

main:
  FillVars $state, $note, 0
  Call load_title_screen
  Call load_progress_screen
  Call show_title_screen

; The title screen waits for the user here.
title_regions:
  Call answer_pointer
idle:
  Halt

; The buttons and cards answer the pointer; the status line is drawn last,
; once they do. The caller commits.
answer_pointer:
  ResumePointer
  ClearRegions
  AddRegion 40, 160, 200, 40, install_enter, install_leave, install_click
  AddRegion 40, 210, 200, 40, uninstall_enter, uninstall_leave, uninstall_click
  AddRegion 40, 260, 200, 40, readme_enter, readme_leave, readme_click
  AddRegion 40, 310, 200, 40, info_enter, info_leave, info_click
  AddRegion 40, 360, 200, 40, exit_enter, exit_leave, exit_click
  AddRegion 280, 160, 320, 72, card0_enter, card0_leave, card0_click
  AddRegion 280, 246, 320, 72, card1_enter, card1_leave, card1_click
  AddRegion 280, 332, 320, 72, card2_enter, card2_leave, card2_click
  Call show_status
  Commit
  Return

; ---------------------------------------------------------------- buttons

install_click:
  InstallMenu $result
  JumpIfEq $result, 0, idle
  Call leave_title_screen
  ShowText 101, 0, 440, 48, 0, 255, 255, 255, "インストール中"
  Call show_install_progress
  Spawn 1, install_progress
  InstallRun $result
  PauseId 1                      ; the progress thread draws its last reading
  PauseId 1
  JumpIfEq $result, 1, leave_progress
  ; Not installed. When the install was stopped, or a disc was refused, the
  ; engine has prepared the rollback of what it copied.
  GetUninstalling $answer
  JumpIfNe $answer, 1, leave_progress
  ShowText 101, 0, 440, 48, 0, 255, 220, 200, "元に戻しています"
  SetVar $note, 1
  Call show_uninstall_progress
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
  Call leave_title_screen
  ShowText 101, 0, 440, 48, 0, 255, 255, 255, "アンインストール中"
  Call show_uninstall_progress
  Spawn 2, uninstall_progress
  UninstallRun
  PauseId 2
  PauseId 2
  SetVar $note, 2
  Jump leave_progress

readme_click:
  ShowDocument
  Jump idle

info_click:
  JumpIfEq $panel, 1, panel_off
  SetVar $panel, 1
  SetVisible 50, 1
  SetVisible 51, 1
  Commit
  Jump idle
panel_off:
  SetVar $panel, 0
  SetVisible 50, 0
  SetVisible 51, 0
  Commit
  Jump idle

exit_click:
  EndScript

; A card starts its title; the panel, when it is up, lies over the cards
; and goes away instead.
card0_click:
  SetVar $title, 0
  SetVar $playable, $inst0
  Jump play
card1_click:
  SetVar $title, 1
  SetVar $playable, $inst1
  Jump play
card2_click:
  SetVar $title, 2
  SetVar $playable, $inst2
play:
  JumpIfEq $panel, 1, panel_off
  JumpIfEq $playable, 0, not_playable
  AskGameDisc                    ; a normal install plays with the game disc in the drive
  StartTitle $title              ; the menu closes while the title starts
  Jump idle                      ; it could not start: the menu stays
not_playable:
  ShowText 42, 2, 560, 20, 0, 255, 225, 190, "このタイトルはインストールされていません。「インストール」から追加できます。"
  Commit
  Jump idle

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
info_enter:
  SetVisible 18, 1
  Commit
  StopThread
info_leave:
  SetVisible 18, 0
  Commit
  StopThread
exit_enter:
  SetVisible 19, 1
  Commit
  StopThread
exit_leave:
  SetVisible 19, 0
  Commit
  StopThread
card0_enter:
  JumpIfEq $inst0, 0, card_unlit
  SetVisible 28, 1
  Commit
  StopThread
card0_leave:
  SetVisible 28, 0
  Commit
  StopThread
card1_enter:
  JumpIfEq $inst1, 0, card_unlit
  SetVisible 29, 1
  Commit
  StopThread
card1_leave:
  SetVisible 29, 0
  Commit
  StopThread
card2_enter:
  JumpIfEq $inst2, 0, card_unlit
  SetVisible 30, 1
  Commit
  StopThread
card2_leave:
  SetVisible 30, 0
  Commit
  StopThread
card_unlit:                      ; a title not installed is no start button
  StopThread
stop_enter:
  SetVisible 141, 1
  Commit
  StopThread
stop_leave:
  SetVisible 141, 0
  Commit
  StopThread

; ------------------------------------------------------- progress threads

; Follows the install while the engine copies, and owns the stop button:
; a press on it sends this thread to the stop question, and back.
install_progress:
  AddRegion 400, 400, 200, 40, stop_enter, stop_leave, stop_click
install_reading:
  GetInstallBusy $busy
  GetTitleIndex $index
  GetTitlePercent $percent        ; against its GAME_SIZE, KOE_SIZE and BGM_SIZE
  ShowNumber 120, 0, 0, 0, 24, 36, 3, $percent
  SetVar $width, $percent
  MulVar $width, 4               ; the bar is 400 pixels: 4 a per cent
  SetSourceRect 113, 0, 0, $width, 14
  AddVar $index, 1
  ShowNumber 122, 0, 0, 0, 24, 36, 1, $index
  ShowTitleName 102, 1, 440, 24, 0, 255, 255, 255
  ShowCopyFile 103, 2, 560, 20, 0, 190, 210, 240
  ShowTimeLeft 104, 2, 200, 20, 0, 255, 240, 180, 0
  Commit
  JumpIfEq $busy, 0, install_read
  Wait 50
  Jump install_reading
install_read:                    ; the copy is over: the stop button goes
  ClearRegions
  GetUninstalling $busy          ; 1: stopped, the rollback is prepared
  JumpIfEq $busy, 1, install_stopped
  ShowNumber 120, 0, 0, 0, 24, 36, 3, 100
  SetSourceRect 113, 0, 0, 400, 14
install_stopped:
  SetVisible 140, 0
  SetVisible 141, 0
  SetVisible 142, 0
  Commit
  StopThread
stop_click:
  StopPrompt $answer
  Jump install_reading

; Follows an uninstall or a rollback until the engine is done with it.
uninstall_progress:
  GetUninstalling $busy
  GetUninstallPercent $percent
  ShowNumber 120, 0, 0, 0, 24, 36, 3, $percent
  GetUninstallScaled $width, 400
  SetSourceRect 113, 0, 0, $width, 14
  Commit
  JumpIfEq $busy, 0, uninstall_read
  Wait 50
  Jump uninstall_progress
uninstall_read:                  ; done: whatever the count said, all of it
  ShowNumber 120, 0, 0, 0, 24, 36, 3, 100
  SetSourceRect 113, 0, 0, 400, 14
  Commit
  StopThread

; ---------------------------------------------------------------- screens

; Everything the title screen shows, loaded while it is hidden.
load_title_screen:
  LoadPicture 0, "back_title.bmp", ""
  CreateFont 0, -34, 0, 700, "ＭＳ Ｐゴシック"
  CreateFont 1, -16, 0, 700, "ＭＳ Ｐゴシック"
  CreateFont 2, -13, 0, 400, "ＭＳ ゴシック"
  LoadOverlay 0, "digits.bmp", "digits_mask.bmp"
  ShowText 40, 0, 560, 48, 0, 255, 255, 255, "Ostrel Demo Collection"
  SetPosition 40, 40, 34
  ShowText 41, 1, 560, 24, 0, 200, 215, 255, "オストレル デモ コレクション ― 3 タイトル収録"
  SetPosition 41, 42, 88
  LoadPicture 10, "button.bmp", "button_mask.bmp"
  SetPosition 10, 40, 160
  LoadPicture 11, "button.bmp", "button_mask.bmp"
  SetPosition 11, 40, 210
  LoadPicture 12, "button.bmp", "button_mask.bmp"
  SetPosition 12, 40, 260
  LoadPicture 13, "button.bmp", "button_mask.bmp"
  SetPosition 13, 40, 310
  LoadPicture 14, "button.bmp", "button_mask.bmp"
  SetPosition 14, 40, 360
  LoadPicture 15, "button_lit.bmp", "button_mask.bmp"
  SetPosition 15, 40, 160
  LoadPicture 16, "button_lit.bmp", "button_mask.bmp"
  SetPosition 16, 40, 210
  LoadPicture 17, "button_lit.bmp", "button_mask.bmp"
  SetPosition 17, 40, 260
  LoadPicture 18, "button_lit.bmp", "button_mask.bmp"
  SetPosition 18, 40, 310
  LoadPicture 19, "button_lit.bmp", "button_mask.bmp"
  SetPosition 19, 40, 360
  ShowText 20, 1, 160, 24, 0, 255, 255, 255, "インストール"
  SetPosition 20, 72, 171
  ShowText 21, 1, 160, 24, 0, 255, 255, 255, "アンインストール"
  SetPosition 21, 72, 221
  ShowText 22, 1, 160, 24, 0, 255, 255, 255, "説明書を読む"
  SetPosition 22, 72, 271
  ShowText 23, 1, 160, 24, 0, 255, 255, 255, "製品情報"
  SetPosition 23, 72, 321
  ShowText 24, 1, 160, 24, 0, 255, 255, 255, "終了"
  SetPosition 24, 72, 371
  LoadPicture 25, "card.bmp", "card_mask.bmp"
  SetPosition 25, 280, 160
  LoadPicture 26, "card.bmp", "card_mask.bmp"
  SetPosition 26, 280, 246
  LoadPicture 27, "card.bmp", "card_mask.bmp"
  SetPosition 27, 280, 332
  LoadPicture 28, "card_lit.bmp", "card_mask.bmp"
  SetPosition 28, 280, 160
  LoadPicture 29, "card_lit.bmp", "card_mask.bmp"
  SetPosition 29, 280, 246
  LoadPicture 30, "card_lit.bmp", "card_mask.bmp"
  SetPosition 30, 280, 332
  ShowText 31, 1, 280, 48, 0, 255, 255, 255, "Harbor Lights\nハーバーライツ ― 港町の物語"
  SetPosition 31, 312, 173
  ShowText 32, 1, 280, 48, 0, 255, 255, 255, "Starfall\nスターフォール ― 音声・ＢＧＭ付き"
  SetPosition 32, 312, 259
  ShowText 33, 1, 280, 48, 0, 255, 255, 255, "Pocket Puzzle\nポケットパズル ― 小さなパズル"
  SetPosition 33, 312, 345
  LoadPicture 34, "card_dim.bmp", "card_mask.bmp"
  SetPosition 34, 280, 160
  LoadPicture 35, "card_dim.bmp", "card_mask.bmp"
  SetPosition 35, 280, 246
  LoadPicture 36, "card_dim.bmp", "card_mask.bmp"
  SetPosition 36, 280, 332
  ShowText 37, 1, 280, 48, 0, 200, 200, 205, "Harbor Lights\nまだインストールされていません"
  SetPosition 37, 312, 173
  ShowText 38, 1, 280, 48, 0, 200, 200, 205, "Starfall\nまだインストールされていません"
  SetPosition 38, 312, 259
  ShowText 39, 1, 280, 48, 0, 200, 200, 205, "Pocket Puzzle\nまだインストールされていません"
  SetPosition 39, 312, 345
  LoadPicture 50, "panel.bmp", "panel_mask.bmp"
  SetPosition 50, 280, 160
  ShowText 51, 2, 296, 220, 0, 40, 40, 70, "製品情報\n\nOstrel Demo Collection は、インストーラの動きを見るためのデモ製品です。\n\n・ディスク 2 枚に 3 タイトル\n・Starfall は音声とＢＧＭ付き\n・Harbor Lights は必ずインストールされます\n\nこのパネルを押すと閉じます。"
  SetPosition 51, 292, 172
  Return

; The status line says what is installed, or what became of a stopped
; install or an uninstall that removed everything; the caller commits.
show_status:
  GetInstalledState $state
  JumpIfEq $note, 1, status_stopped
  JumpIfEq $state, 1, status_all
  JumpIfEq $state, 2, status_some
  JumpIfEq $note, 2, status_removed
  ShowText 42, 2, 560, 20, 0, 220, 225, 255, "まだインストールされていません。「インストール」から始めて下さい。"
  Jump status_shown
status_stopped:
  ShowText 42, 2, 560, 20, 0, 220, 225, 255, "インストールを中止しました。コピーしたファイルは元に戻しました。"
  Jump status_shown
status_removed:
  ShowText 42, 2, 560, 20, 0, 220, 225, 255, "すべてアンインストールしました。「インストール」でまた始められます。"
  Jump status_shown
status_all:
  ShowText 42, 2, 560, 20, 0, 220, 225, 255, "すべてインストールされています。右のタイトルを押すと遊べます。"
  Jump status_shown
status_some:
  ShowText 42, 2, 560, 20, 0, 220, 225, 255, "一部がインストールされています。「インストール」で残りを追加できます。"
status_shown:
  SetVar $note, 0
  SetPosition 42, 40, 424
  SetVisible 42, 1
  Return

; The title screen but for its status line; the caller commits.
show_title_screen:
  SetVisible 0, 1
  SetVisible 10, 1
  SetVisible 11, 1
  SetVisible 12, 1
  SetVisible 13, 1
  SetVisible 14, 1
  SetVisible 20, 1
  SetVisible 21, 1
  SetVisible 22, 1
  SetVisible 23, 1
  SetVisible 24, 1
  SetVisible 40, 1
  SetVisible 41, 1
  ; Each card as its title is: installed, or grey with its note.
  GetTitleInstalled $inst0, 0
  GetTitleInstalled $inst1, 1
  GetTitleInstalled $inst2, 2
  SetVisible 25, $inst0
  SetVisible 31, $inst0
  SetVar $dim, 1
  SubVar $dim, $inst0
  SetVisible 34, $dim
  SetVisible 37, $dim
  SetVisible 26, $inst1
  SetVisible 32, $inst1
  SetVar $dim, 1
  SubVar $dim, $inst1
  SetVisible 35, $dim
  SetVisible 38, $dim
  SetVisible 27, $inst2
  SetVisible 33, $inst2
  SetVar $dim, 1
  SubVar $dim, $inst2
  SetVisible 36, $dim
  SetVisible 39, $dim
  Return

; Leaves the title screen: the pointer rests (the lit button goes out), and
; the progress background wipes in over everything; under it the title
; screen is then put away.
leave_title_screen:
  SuspendPointer
  ClearRegions
  SetVar $panel, 0
  SetVisible 100, 1
  MaskWipe 100, "wipe.bmp", 700, 0
  Commit
  Wait 800
  SetVisible 10, 0
  SetVisible 11, 0
  SetVisible 12, 0
  SetVisible 13, 0
  SetVisible 14, 0
  SetVisible 15, 0
  SetVisible 16, 0
  SetVisible 17, 0
  SetVisible 18, 0
  SetVisible 19, 0
  SetVisible 20, 0
  SetVisible 21, 0
  SetVisible 22, 0
  SetVisible 23, 0
  SetVisible 24, 0
  SetVisible 25, 0
  SetVisible 26, 0
  SetVisible 27, 0
  SetVisible 28, 0
  SetVisible 29, 0
  SetVisible 30, 0
  SetVisible 31, 0
  SetVisible 32, 0
  SetVisible 33, 0
  SetVisible 34, 0
  SetVisible 35, 0
  SetVisible 36, 0
  SetVisible 37, 0
  SetVisible 38, 0
  SetVisible 39, 0
  SetVisible 40, 0
  SetVisible 41, 0
  SetVisible 42, 0
  SetVisible 50, 0
  SetVisible 51, 0
  Commit
  Return

; Everything the progress screens show, loaded while it is hidden.
load_progress_screen:
  LoadPicture 100, "back_progress.bmp", ""
  ShowText 105, 2, 200, 20, 0, 170, 200, 230, "インストール中のタイトル"
  SetPosition 105, 40, 104
  ShowText 106, 2, 200, 20, 0, 170, 200, 230, "コピー中のファイル"
  SetPosition 106, 40, 224
  ShowText 107, 2, 300, 20, 0, 170, 200, 230, "アンインストールの進み具合"
  SetPosition 107, 40, 144
  ShowText 108, 2, 200, 20, 0, 170, 200, 230, "残り時間"
  SetPosition 108, 40, 294
  LoadPicture 112, "trough.bmp", ""
  SetPosition 112, 40, 170
  LoadPicture 113, "bar.bmp", ""
  SetPosition 113, 44, 174
  ShowText 121, 1, 40, 24, 0, 255, 240, 150, "%"
  SetPosition 121, 546, 172
  ShowText 123, 1, 60, 24, 0, 255, 240, 150, "/ 3"
  SetPosition 123, 546, 124
  SetPosition 120, 468, 162
  SetPosition 122, 516, 114
  SetPosition 102, 40, 124
  SetPosition 103, 40, 244
  SetPosition 104, 130, 294
  LoadPicture 130, "spinner.bmp", "spinner_mask.bmp"
  SetPosition 130, 556, 30
  LoadPicture 140, "button.bmp", "button_mask.bmp"
  SetPosition 140, 400, 400
  LoadPicture 141, "button_lit.bmp", "button_mask.bmp"
  SetPosition 141, 400, 400
  ShowText 142, 1, 160, 24, 0, 255, 255, 255, "中止"
  SetPosition 142, 480, 411
  Return

; The heading slides in from the left and the disc spins.
slide_heading_in:
  SetPosition 101, -440, 34
  SetVisible 101, 1
  SetVisible 130, 1
  SetFrameMode 130, 3
  AddFrameDelay 130, 6
  AddFrameDelay 130, 6
  AddFrameDelay 130, 6
  AddFrameDelay 130, 6
  AddFrameDelay 130, 6
  AddFrameDelay 130, 6
  AddFrameDelay 130, 6
  AddFrameDelay 130, 6
  Return
start_heading:
  StartFrames 130, 48, 48, 2
  MoveTo 101, 500, 40, 34
  Commit
  Return

; The install's readings, from zero; their layers fade in.
show_install_progress:
  SetSourceRect 113, 0, 0, 0, 14
  ShowNumber 120, 0, 0, 0, 24, 36, 3, 0
  ShowNumber 122, 0, 0, 0, 24, 36, 1, 1
  ShowTitleName 102, 1, 440, 24, 0, 255, 255, 255
  ShowText 103, 2, 560, 20, 0, 190, 210, 240, "コピーの準備をしています"
  ShowTimeLeft 104, 2, 200, 20, 0, 255, 240, 180, 1
  Call slide_heading_in
  SetVisible 102, 1
  SetVisible 103, 1
  SetVisible 104, 1
  SetVisible 105, 1
  SetVisible 106, 1
  SetVisible 108, 1
  SetVisible 112, 1
  SetVisible 113, 1
  SetVisible 120, 1
  SetVisible 121, 1
  SetVisible 122, 1
  SetVisible 123, 1
  SetVisible 140, 1
  SetVisible 142, 1
  FadeAll 300, 0
  Commit
  Call start_heading
  Return

; An uninstall's or a rollback's readings: the bar and the per cent.
; Whatever of the install's readings is up goes.
show_uninstall_progress:
  SetSourceRect 113, 0, 0, 0, 14
  ShowNumber 120, 0, 0, 0, 24, 36, 3, 0
  Call slide_heading_in
  SetVisible 102, 0
  SetVisible 103, 0
  SetVisible 104, 0
  SetVisible 105, 0
  SetVisible 106, 0
  SetVisible 108, 0
  SetVisible 122, 0
  SetVisible 123, 0
  SetVisible 140, 0
  SetVisible 141, 0
  SetVisible 142, 0
  SetVisible 107, 1
  SetVisible 112, 1
  SetVisible 113, 1
  SetVisible 120, 1
  SetVisible 121, 1
  FadeAll 300, 0
  Commit
  Call start_heading
  Return

; Back to the title screen: it is set up under the progress screen, whose
; readings fade out before its background wipes away. The title screen
; answers the pointer, with its status line, before the wipe shows it.
leave_progress:
  SetFrameMode 130, 0
  Call show_title_screen
  Commit
  SetVisible 101, 0
  SetVisible 102, 0
  SetVisible 103, 0
  SetVisible 104, 0
  SetVisible 105, 0
  SetVisible 106, 0
  SetVisible 107, 0
  SetVisible 108, 0
  SetVisible 112, 0
  SetVisible 113, 0
  SetVisible 120, 0
  SetVisible 121, 0
  SetVisible 122, 0
  SetVisible 123, 0
  SetVisible 130, 0
  SetVisible 140, 0
  SetVisible 141, 0
  SetVisible 142, 0
  FadeAll 300, 0
  Commit
  Wait 400
  Call answer_pointer
  SetVisible 100, 0
  InvertedMaskWipe 100, "wipe.bmp", 700, 0
  Commit
  Wait 800
  Jump idle
