.vars 4
  LoadPicture 0, "w.bmp", ""
  SetVisible 0, 1
  LoadPicture 1, "a.bmp", "m.bmp"
  SetPosition 1, 10, 5
  SetSourceRect 1, 0, 0, 8, 6
  SetVisible 1, 1
  Commit
  Fade 1, 40, 0
  Commit
  MaskWipe 1, "m.bmp", 30, 1
  Commit
  MoveTo 1, 20, 30, 20
  Commit
  Wait 30
  FadeAll 20, 1
  Commit
  EndScript
