// Host names folded as Windows compares file names.
#include "platform/linux/case_folding.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_folder.h"

namespace ostrel::platform {
namespace {

TEST(FoldName, FoldsTheLettersCp932HasInBothCasesAndNothingElse) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Save/a.TXT", "SAVE/A.txt", true},
      {"\xEF\xBD\x93\xEF\xBD\x81", "\xEF\xBC\xB3\xEF\xBC\xA1", true},  // full-width ｓａ / ＳＡ
      {"\xCE\xB1\xCF\x89", "\xCE\x91\xCE\xA9", true},                  // Greek α ω / Α Ω
      {"\xCF\x82", "\xCE\xA3", false},                                 // final sigma stays
      {"\xD0\xB0\xD1\x8F", "\xD0\x90\xD0\xAF", true},                  // Cyrillic а я / А Я
      {"\xD1\x91", "\xD0\x81", true},                                  // ё / Ё
      {"\xE2\x85\xB0", "\xE2\x85\xA0", true},                          // small Roman one / Ⅰ
      {"\xC3\xA9", "\xC3\x89", true},                                  // é / É
      {"\xC3\xB7", "\xC3\x97", false},                                 // ÷ is no letter
      {"\xE3\x81\x82", "\xE3\x82\xA2", false},                         // hiragana and katakana differ
      {"\xC1\x81", "a", false},                                        // an overlong 'A' is no letter
      {"\xC1\x81", "\xC1\xA1", false},
      {"a\xFF", "A\xFF", true},  // stray bytes stay as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FoldName(c.a) == FoldName(c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(ListingKey, FoldsSingleByteLettersButNotTheSecondByteOfACharacter) {
  EXPECT_EQ(ListingKey("Setup_a.bmp"), "SETUP_A.BMP");
  // 0x83 0x61 is a katakana character whose second byte is 'a'.
  EXPECT_EQ(ListingKey("\x83\x61"
                       "a"),
            "\x83\x61"
            "A");
}

TEST(FolderIndex, SeesChangesFromOutsideAndItsOwnerAlike) {
  testing::ScratchFolder scratch;
  const std::string folder = scratch.path();
  testing::WriteHostFile(scratch / "Data.bin", "d");
  FolderIndex index;
  EXPECT_EQ(index.Find(folder, "DATA.BIN"), "Data.bin");
  EXPECT_EQ(index.Find(folder, "other.bin"), std::nullopt);

  // Someone else changes the folder: the next look reads it again.
  testing::WriteHostFile(scratch / "OTHER.bin", "o");
  std::filesystem::remove(scratch / "Data.bin");
  EXPECT_EQ(index.Find(folder, "other.BIN"), "OTHER.bin");
  EXPECT_EQ(index.Find(folder, "data.bin"), std::nullopt);

  // The owner's own changes go into the index as it makes them.
  testing::WriteHostFile(scratch / "new.bin", "n");
  index.Added(folder, "new.bin");
  EXPECT_EQ(index.Find(folder, "NEW.BIN"), "new.bin");
  std::filesystem::remove(scratch / "new.bin");
  index.Removed(folder, "new.bin");
  EXPECT_EQ(index.Find(folder, "NEW.BIN"), std::nullopt);

  // Names that fold alike: the first in byte order.
  testing::WriteHostFile(scratch / "other.bin", "o2");
  EXPECT_EQ(index.Find(folder, "Other.Bin"), "OTHER.bin");
  EXPECT_EQ(index.Find(folder + "/missing", "x"), std::nullopt);
}

TEST(FolderIndex, AnswersFromItsCacheOnlyWhileTheFolderIsUnchanged) {
  testing::ScratchFolder scratch;
  const std::string folder = scratch.path();
  testing::WriteHostFile(scratch / "Data.bin", "d");
  FolderIndex index;
  std::optional<std::string> match = "untouched";
  EXPECT_FALSE(index.FindCached(folder, "data.bin", match));  // never read
  EXPECT_EQ(match, "untouched");

  EXPECT_EQ(index.Find(folder, "DATA.BIN"), "Data.bin");
  EXPECT_TRUE(index.FindCached(folder, "data.BIN", match));
  EXPECT_EQ(match, "Data.bin");
  EXPECT_TRUE(index.FindCached(folder, "new.bin", match));
  EXPECT_EQ(match, std::nullopt);

  // The owner's change keeps the cache; someone else's makes it unknown
  // until the folder is read again (the folder's time is set apart, as a
  // clock that ticks coarsely may not).
  testing::WriteHostFile(scratch / "new.bin", "n");
  index.Added(folder, "new.bin");
  EXPECT_TRUE(index.FindCached(folder, "NEW.BIN", match));
  EXPECT_EQ(match, "new.bin");
  testing::WriteHostFile(scratch / "Other.bin", "o");
  std::filesystem::last_write_time(folder,
                                   std::filesystem::last_write_time(folder) + std::chrono::seconds(10));
  EXPECT_FALSE(index.FindCached(folder, "other.bin", match));
  EXPECT_EQ(index.Find(folder, "other.bin"), "Other.bin");
  EXPECT_TRUE(index.FindCached(folder, "OTHER.BIN", match));
  EXPECT_EQ(match, "Other.bin");

  std::filesystem::remove_all(folder);
  EXPECT_FALSE(index.FindCached(folder, "data.bin", match));
}

}  // namespace
}  // namespace ostrel::platform
