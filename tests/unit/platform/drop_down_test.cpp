// Where a drop-down list puts a new entry, as both backends order it.
#include "platform/shared/drop_down.h"

#include <gtest/gtest.h>

namespace ostrel::platform {
namespace {

std::vector<std::string> Fill(const std::vector<std::string>& added, bool sorted) {
  std::vector<std::string> entries;
  for (const std::string& e : added) {
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(DropDownInsertIndex(entries, e, sorted)), e);
  }
  return entries;
}

TEST(DropDown, AnUnsortedListKeepsTheOrderOfAdding) {
  EXPECT_EQ(Fill({"gamma", "Alpha", "beta"}, false), (std::vector<std::string>{"gamma", "Alpha", "beta"}));
}

TEST(DropDown, ASortedListIgnoresTheCaseOfLettersAndKeepsEqualEntriesInArrivalOrder) {
  EXPECT_EQ(Fill({"gamma", "Alpha", "beta"}, true), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(Fill({"b", "B", "a", "b"}, true), (std::vector<std::string>{"a", "b", "B", "b"}));
  // '_' lies between 'Z' and 'a': letters taken as lower case put it first.
  EXPECT_EQ(Fill({"a", "_", "Z"}, true), (std::vector<std::string>{"_", "a", "Z"}));
  // Drive entries as the drive list shows them, and a prefix before its longer form.
  EXPECT_EQ(Fill({"[-e-]", "[-d-]", "[-d-]x"}, true), (std::vector<std::string>{"[-d-]", "[-d-]x", "[-e-]"}));
}

}  // namespace
}  // namespace ostrel::platform
