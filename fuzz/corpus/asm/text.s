.var v
  LoadPicture 0, "w.bmp", ""
  SetVisible 0, 1
  CreateFont 0, -12, 400, 0, "MS Gothic"
  ShowText 1, 0, 40, 20, 0, 255, 0, 0, "abc"
  SetVisible 1, 1
  LoadOverlay 0, "a.bmp", ""
  ShowNumber 2, 0, 0, 0, 4, 6, 0, 1234
  SetVisible 2, 1
  Commit
  SetVar $v, 7
  MulVar $v, 3
  DivVar $v, 0
  ModVar $v, 5
  FlagAndEq 3, $v, 1
  Call fn
  DeleteFont 0
  FreeOverlay 0
  EndScript
fn:
  SubVar $v, 1
  Return
