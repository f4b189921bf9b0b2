// The tree of a disc image as `ostrel play` serves it: images made by
// genisoimage with Rock Ridge and Joliet names, Joliet names only (as
// Windows writes them) and plain ISO 9660 names, as .iso and as a BIN of
// raw sectors; an image cut inside a file; and the image mounted, as the
// system's programs see it.
#include "tools/iso_volume.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "support/text_files.h"
#include "tools/disc_image.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;

class IsoVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-iso-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // A file of several sectors that no two sectors of which are alike.
    std::mt19937 random(7);
    big_.resize(5 * 2048 + 123);
    for (char& c : big_) c = static_cast<char>(random());
    Put("src/データ/表1.bin", "hello");
    Put("src/Sub/deep/big.dat", big_);
    Put("src/README", "readme");
    Put("src/empty.txt", "");
  }
  void TearDown() override { test::RemoveTree(root_); }

  void Put(const std::string& path, const std::string& content) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary) << content;
  }

  // An image of src made with the given genisoimage options.
  fs::path Make(const std::string& options) {
    const fs::path image = root_ / "disc.iso";
    const std::string command = "genisoimage -quiet -no-pad -input-charset utf-8 " + options + " -o '" +
                                image.string() + "' '" + (root_ / "src").string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return image;
  }

  static std::optional<IsoVolume> OpenImage(const fs::path& image, std::string& error) {
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return IsoVolume::Open(fd, error);
  }

  // The entry at a path of names below the root.
  static const IsoEntry* At(const IsoVolume& volume, std::initializer_list<const char*> names) {
    std::uint32_t at = 0;
    for (const char* name : names) {
      const auto found = volume.Find(at, name);
      if (!found) return nullptr;
      at = *found;
    }
    return &volume.Entries()[at];
  }

  static std::string ReadAll(const IsoVolume& volume, const IsoEntry& entry, std::size_t piece) {
    std::string out;
    std::vector<char> buffer(piece);
    for (std::uint64_t offset = 0;;) {
      const ssize_t n = volume.Read(entry, offset, piece, buffer.data());
      if (n <= 0) break;
      out.append(buffer.data(), static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
    }
    return out;
  }

  fs::path root_;
  std::string big_;
};

struct Form {
  const char* name;
  const char* options;
  const char* names;
  // How the tree spells the files: the folder with the Japanese name, the
  // file in it, the big file's folder and name.
  const char* japaneseFolder;
  const char* japaneseFile;
  const char* sub;
  const char* big;
};

class IsoForms : public IsoVolumeTest, public ::testing::WithParamInterface<Form> {};

TEST_P(IsoForms, NamesEveryFileAndReadsItsBytesAcrossSectors) {
  const Form& form = GetParam();
  std::string error;
  const auto volume = OpenImage(Make(form.options), error);
  ASSERT_TRUE(volume) << error;
  EXPECT_STREQ(volume->Names(), form.names);
  const IsoEntry* small = At(*volume, {form.japaneseFolder, form.japaneseFile});
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(ReadAll(*volume, *small, 4096), "hello");
  const IsoEntry* big = At(*volume, {form.sub, "deep", form.big});
  if (big == nullptr) big = At(*volume, {form.sub, "DEEP", form.big});
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->size, big_.size());
  // Whole, in pieces that end inside a sector and on its last byte.
  for (const std::size_t piece :
       {std::size_t{1} << 20, std::size_t{2047}, std::size_t{2048}, std::size_t{3000}})
    EXPECT_EQ(ReadAll(*volume, *big, piece), big_) << piece;
  char byte = 0;
  EXPECT_EQ(volume->Read(*big, big_.size() - 1, 1, &byte), 1);
  EXPECT_EQ(byte, big_.back());
  EXPECT_EQ(volume->Read(*big, big_.size(), 1, &byte), 0) << "the end of the file";
  const IsoEntry* empty = At(*volume, {form.name == std::string("Plain") ? "EMPTY.TXT" : "empty.txt"});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(volume->Read(*empty, 0, 1, &byte), 0);
  // Folders know their parent; files are not read as folders.
  EXPECT_EQ(volume->Entries()[small->parent].parent, 0u);
  EXPECT_TRUE(volume->Entries()[small->parent].folder);
  EXPECT_EQ(volume->Read(volume->Entries()[0], 0, 1, &byte), -EISDIR);
  EXPECT_FALSE(volume->Find(0, "missing"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, IsoForms,
    ::testing::Values(Form{"RockRidgeAndJoliet", "-R -J", "Rock Ridge", "データ", "表1.bin", "Sub",
                           "big.dat"},
                      Form{"JolietOnly", "-J", "Joliet", "データ", "表1.bin", "Sub", "big.dat"},
                      // Plain names: upper case, 8.3, a byte beyond ASCII as "_".
                      Form{"Plain", "", "ISO 9660", "________", "___1.BIN", "SUB", "BIG.DAT"}),
    [](const ::testing::TestParamInfo<Form>& p) { return p.param.name; });

TEST_F(IsoVolumeTest, ABinOfRawSectorsReadsAsItsImage) {
  std::ifstream in(Make("-R -J"), std::ios::binary);
  const std::string iso((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Mode 1: 12 bytes of sync, 4 of header, 2048 of data, 288 of checks.
  std::string bin;
  for (std::size_t at = 0; at < iso.size(); at += 2048) {
    bin += std::string(16, '\x01') + iso.substr(at, 2048) + std::string(288, '\x02');
  }
  Put("disc.bin", bin);
  std::string error;
  const auto volume = OpenImage(root_ / "disc.bin", error);
  ASSERT_TRUE(volume) << error;
  const IsoEntry* big = At(*volume, {"Sub", "deep", "big.dat"});
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(ReadAll(*volume, *big, 5000), big_);
}

TEST_F(IsoVolumeTest, BytesTheImageDoesNotHoldAreAReadError) {
  // The big file last in the image, then the image cut inside it.
  Put("sort.txt", (root_ / "src/Sub/deep/big.dat").string() + " -10\n");
  const fs::path sorted = Make("-R -J -sort '" + (root_ / "sort.txt").string() + "'");
  fs::resize_file(sorted, fs::file_size(sorted) - 2048 - 100);
  std::string error;
  const auto volume = OpenImage(sorted, error);
  ASSERT_TRUE(volume) << error;
  const IsoEntry* big = At(*volume, {"Sub", "deep", "big.dat"});
  ASSERT_NE(big, nullptr);
  std::vector<char> buffer(big_.size());
  EXPECT_EQ(volume->Read(*big, 0, 2048, buffer.data()), 2048) << "what the image still holds";
  EXPECT_EQ(volume->Read(*big, 0, buffer.size(), buffer.data()), -EIO);
  EXPECT_EQ(volume->Read(*big, big_.size() - 10, 10, buffer.data()), -EIO);
  const IsoEntry* small = At(*volume, {"データ", "表1.bin"});
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(ReadAll(*volume, *small, 100), "hello");
}

TEST_F(IsoVolumeTest, WhatIsNoImageIsRefusedWithItsReason) {
  Put("zeros.iso", std::string(40000, '\0'));
  std::string blockSize(40000, '\0');
  blockSize.replace(32768, 6,
                    "\x01"
                    "CD001");
  Put("block.iso", blockSize);
  const struct {
    const char* file;
    const char* error;
  } cases[] = {{"zeros.iso", "no ISO 9660 volume descriptor"}, {"block.iso", "no valid block size"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(OpenImage(root_ / c.file, error)) << c.file;
    EXPECT_EQ(error, c.error) << c.file;
  }
}

TEST_F(IsoVolumeTest, MountedItIsAReadOnlyFolderTreeAndAMissingByteIsAnIoError) {
  Put("sort.txt", (root_ / "src/Sub/deep/big.dat").string() + " -10\n");
  const fs::path image = Make("-R -J -sort '" + (root_ / "sort.txt").string() + "'");
  fs::resize_file(image, fs::file_size(image) - 2048);
  const fs::path folder = root_ / "mounted";
  fs::create_directories(folder);
  std::string error;
  std::optional<MountedImage> mount = MountedImage::Mount(image.string(), folder.string(), error);
  if (!mount && error.find("/dev/fuse") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_TRUE(mount) << error;
  EXPECT_TRUE(IsMountPoint(folder.string()));
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.insert(fs::relative(e.path(), folder).string());
  EXPECT_EQ(names, (std::set<std::string>{"README", "Sub", "Sub/deep", "Sub/deep/big.dat", "empty.txt",
                                          "データ", "データ/表1.bin"}));
  EXPECT_EQ(test::ReadFile(folder / "データ/表1.bin"), "hello");
  struct stat st {};
  ASSERT_EQ(stat((folder / "Sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 3u) << "itself, its \".\" and deep's \"..\"";
  ASSERT_EQ(stat((folder / "Sub/deep/big.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(big_.size()));
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // Nothing can be written; a name that is not there is not there.
  EXPECT_LT(open((folder / "README").c_str(), O_WRONLY | O_CLOEXEC), 0);
  EXPECT_EQ(errno, EROFS);
  EXPECT_LT(open((folder / "missing").c_str(), O_RDONLY | O_CLOEXEC), 0);
  EXPECT_EQ(errno, ENOENT);
  // The big file's last sector is not in the image: its first ones read,
  // then a read fails as a scratched disc's does (the kernel hands over
  // what it had first), never as the end of a shorter file.
  const int fd = open((folder / "Sub/deep/big.dat").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::vector<char> buffer(big_.size());
  std::size_t done = 0;
  ssize_t n = 0;
  while ((n = read(fd, buffer.data() + done, buffer.size() - done)) > 0) done += static_cast<std::size_t>(n);
  EXPECT_LT(n, 0);
  EXPECT_EQ(errno, EIO);
  EXPECT_GE(done, 2048u);
  EXPECT_LT(done, big_.size());
  EXPECT_EQ(std::string(buffer.data(), done), big_.substr(0, done));
  close(fd);
  EXPECT_TRUE(mount->Unmount());
  EXPECT_FALSE(IsMountPoint(folder.string()));
}

}  // namespace
}  // namespace ostrel::tools
