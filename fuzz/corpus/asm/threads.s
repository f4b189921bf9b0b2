.var n
.var m
main:
  LoadPicture 0, "a.bmp", ""
  SetVisible 0, 1
  Commit
  Spawn 1, sub
  Spawn 2, sub
  AddRegion 0, 0, 32, 24, enter, leave, click
  AddRegion 32, 24, 32, 24, enter, none, click
idle:
  Halt
click:
  AddVar $n, 1
  JumpIfLt $n, 3, idle
  ClearRegions
  EndScript
enter:
  LoadPicture 2, "b.bmp", ""
  SetVisible 2, 1
  Commit
  StopThread
leave:
  SetVisible 2, 0
  Commit
  StopThread
sub:
  AddVar $m, 1
  SetPosition 0, $m, $m
  Commit
  Wait 5
  JumpIfLt $m, 50, sub
  StopThread
