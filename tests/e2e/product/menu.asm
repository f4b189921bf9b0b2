; The end-to-end tests' menu: a row of buttons along the top (install,
; uninstall, start title 1, document, quit, game disc) handled by the main
; script thread, and a stop button below them handled by a thread of its
; own, so that it answers while the main thread runs an install.
;
;   x:   0      100        200     300       400   500       (y 0..50)
;        install uninstall start   document  quit  game disc
;   stop: x 0..100, y 100..150
; The automation waits for frame 2: the menu is ready.

.var ok
.var done
.var pending

main:
  LoadPicture 0, "back_title.bmp", ""
  SetVisible 0, 1
  Commit
  Spawn 1, stopper
  AddRegion 0, 0, 100, 50, none, none, install
  AddRegion 100, 0, 100, 50, none, none, uninstall
  AddRegion 200, 0, 100, 50, none, none, start
  AddRegion 300, 0, 100, 50, none, none, document
  AddRegion 400, 0, 100, 50, none, none, quit
  AddRegion 500, 0, 100, 50, none, none, gamedisc
  ; The buttons are there once the panel shows (frame 2); the stop button's
  ; thread registers its region before it halts, which is long done by then.
  LoadPicture 1, "panel.bmp", ""
  SetPosition 1, 100, 90
  SetVisible 1, 1
  Commit
idle:
  Halt

install:
  InstallMenu $ok
  JumpIfNe $ok, 1, idle
  InstallRun $done
  JumpIfEq $done, 1, idle
  ; Stopped: roll back what the install copied, then hide the panel (a
  ; frame the automation waits for).
  GetUninstalling $pending
  JumpIfNe $pending, 1, idle
  RollbackRun
  SetVisible 1, 0
  Commit
  Jump idle

uninstall:
  UninstallMenu $ok
  JumpIfNe $ok, 1, idle
  UninstallRun
  Jump idle

start:
  StartTitle 0
  Jump idle

document:
  ShowDocument
  Jump idle

quit:
  EndScript

gamedisc:
  AskGameDisc
  Jump idle

stopper:
  AddRegion 0, 100, 100, 50, none, none, stop
stop_idle:
  Halt
stop:
  StopPrompt $pending
  Jump stop_idle
