  LoadPicture 0, "w.bmp", ""
  SetVisible 0, 1
  LoadPicture 1, "a.bmp", ""
  SetSourceRect 1, 0, 0, 4, 12
  AddFrameDelay 1, 10
  AddFrameDelay 1, 20
  StartFrames 1, 4, 0, 1
  SetFrameMode 1, 1
  SetVisible 1, 1
  Commit
  MaskWipeAll "m.bmp", 20, 0
  InvertedMaskWipeAll "m.bmp", 20, 0
  Commit
  Wait 100
  EndScript
