// `ostrel new` on its command line: the counts at their edges make products
// that lint passes without a word, counts past them and a folder that holds
// something are refused, and nothing of that folder is touched. (The
// products working end to end are the e2e test's.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test works in a folder named after itself, so tests running at the same time don't meet in
// one place.
class NewCommand : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) /
            ("ostrel_new_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted run left behind, since its TearDown never ran; `new` must start
    // without that folder's old contents.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the tool through the shell and returns its exit code, or -1 if it didn't exit normally,
  // as when a signal ended it. The output replaces what out held. args goes into the command as it
  // stands, so callers quote their own paths.
  int Tool(const std::string& args, std::string& out) {
    const std::string command =
        "'" OSTREL_TOOL_PATH "' " + args + " >'" + (root_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(root_ / "out.txt");
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

TEST_F(NewCommand, TheCountsAtTheirEdgesMakeProductsThatLintClean) {
  struct Case {
    int titles, discs;
  };
  // The four corners of 1 to 10 titles by 1 to 10 discs, then an uneven pair inside them.
  for (const Case& c : {Case{1, 1}, Case{10, 1}, Case{1, 10}, Case{10, 10}, Case{2, 3}}) {
    const std::string what = std::to_string(c.titles) + " titles on " + std::to_string(c.discs) + " discs";
    const fs::path product = root_ / ("p" + std::to_string(c.titles) + "x" + std::to_string(c.discs));
    std::string out;
    ASSERT_EQ(Tool("new '" + product.string() + "' --titles " + std::to_string(c.titles) + " --discs " +
                       std::to_string(c.discs),
                   out),
              0)
        << what << ": " << out;
    // The first disc is lint's plain argument and the others follow as options: 3 discs give
    // 'disc1' --disc 'disc2' --disc 'disc3', and 1 disc adds no option.
    std::string discs = "'" + (product / "disc1").string() + "'";
    for (int d = 2; d <= c.discs; ++d)
      discs += " --disc '" + (product / ("disc" + std::to_string(d))).string() + "'";
    EXPECT_EQ(Tool("lint " + discs + " --source '" + (product / "menu.asm").string() + "'", out), 0) << what;
    // Comparing the whole output also catches a warning that leaves the exit code at 0.
    EXPECT_EQ(out, "ostrel lint: no errors or warnings\n") << what;
    fs::remove_all(product);
  }
}

TEST_F(NewCommand, RefusesCountsPastTheEdgesAndAFolderThatHoldsSomething) {
  std::string out;
  // Just outside each range, then a number with a letter behind it, then an option without its
  // value. These bad arguments exit with 2, the occupied folder below with 1.
  for (const char* args :
       {"--titles 0", "--titles 11", "--discs 0", "--discs 11", "--titles 2x", "--titles"}) {
    EXPECT_EQ(Tool("new '" + (root_ / "p").string() + "' " + args, out), 2) << args;
    EXPECT_FALSE(fs::exists(root_ / "p")) << args;
  }
  EXPECT_EQ(Tool("new", out), 2);

  const fs::path mine = root_ / "mine";
  fs::create_directories(mine);
  std::ofstream(mine / "notes.txt") << "my notes";
  EXPECT_EQ(Tool("new '" + mine.string() + "'", out), 1);
  EXPECT_NE(out.find("is not empty"), std::string::npos) << out;
  // Still one entry: the refusal came before anything was written beside the notes.
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 1);
  std::ifstream notes(mine / "notes.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), std::istreambuf_iterator<char>()), "my notes");
}

}  // namespace
