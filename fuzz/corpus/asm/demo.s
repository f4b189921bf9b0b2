; The demo product's menu.
;
; A background, an "info" button that shows and hides a panel, and an "exit"
; button that ends the menu. Both buttons light up while the pointer is on
; them: their enter handlers show a lit copy on a layer above, their leave
; handlers hide it again.

.var panel

main:
  LoadPicture 0, "back.bmp", ""
  SetVisible 0, 1
  LoadPicture 1, "info.bmp", ""
  SetPosition 1, 40, 200
  SetVisible 1, 1
  LoadPicture 2, "exit.bmp", ""
  SetPosition 2, 220, 200
  SetVisible 2, 1
  Commit
  AddRegion 40, 200, 140, 48, info_enter, info_leave, info_click
  AddRegion 220, 200, 140, 48, exit_enter, exit_leave, exit_click
idle:
  Halt

info_click:
  JumpIfEq $panel, 1, hide_panel
  SetVar $panel, 1
  LoadPicture 5, "panel.bmp", ""
  SetPosition 5, 100, 90
  SetVisible 5, 1
  Commit
  Jump idle
hide_panel:
  SetVar $panel, 0
  SetVisible 5, 0
  Commit
  Jump idle

exit_click:
  EndScript

info_enter:
  LoadPicture 3, "info_lit.bmp", ""
  SetPosition 3, 40, 200
  SetVisible 3, 1
  Commit
  StopThread
info_leave:
  SetVisible 3, 0
  Commit
  StopThread

exit_enter:
  LoadPicture 4, "exit_lit.bmp", ""
  SetPosition 4, 220, 200
  SetVisible 4, 1
  Commit
  StopThread
exit_leave:
  SetVisible 4, 0
  Commit
  StopThread
