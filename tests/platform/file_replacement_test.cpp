// A replacement file is made beside its target, under a name the file system takes, and reaches the target's
// name only when it is committed.
#include "file_replacement.h"
#include "write_all.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileReplacementTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_replace_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  static std::string Contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string folder_;
};

// Names up to the file system's limit, in one-byte and three-byte characters: the temporary name is shortened
// to fit (never inside a character), shows what it stands for, and the target gets its full name.
TEST_F(FileReplacementTest, TemporaryNameFitsBesideAnyTargetName) {
  const std::string character = "\xE6\x96\x87"; // three bytes
  std::string cjkName;
  while (cjkName.size() + character.size() <= 255)
    cjkName += character;
  for (const std::string &name : {std::string("p.tif"), std::string(247, 'a'), std::string(255, 'b'), cjkName}) {
    SCOPED_TRACE(name.size());
    const std::string target = folder_ + "/" + name;
    std::ofstream(target) << "older";
    qv::FileReplacement file;
    ASSERT_TRUE(file.Create(target, 0644)) << std::strerror(errno);
    const std::string temporary = fs::path(file.TemporaryPath()).filename().string();
    ASSERT_LE(temporary.size(), 255u);
    ASSERT_GT(temporary.size(), 8u);
    // ".<name, perhaps cut>.XXXXXX"
    const std::string kept = temporary.substr(1, temporary.size() - 8);
    EXPECT_EQ(temporary[0], '.');
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
    EXPECT_GE(kept.size(), std::min<size_t>(name.size(), 245)) << "cut more than needed";
    if (kept.size() < name.size()) {
      EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
    }
    ASSERT_TRUE(qv::WriteAll(file.Descriptor(), "newer", 5));
    EXPECT_EQ(Contents(target), "older");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Contents(target), "newer");
    EXPECT_EQ(Names(), std::vector<std::string>{name});
    fs::remove(target);
  }
}

// Until it is committed nothing reaches the target: abandoning, or dropping the object, leaves the older file
// alone and nothing beside it.
TEST_F(FileReplacementTest, UncommittedFileLeavesTheTarget) {
  const std::string target = folder_ + "/p.tif";
  std::ofstream(target) << "older";
  {
    qv::FileReplacement file;
    ASSERT_TRUE(file.Create(target, 0644));
    ASSERT_TRUE(qv::WriteAll(file.Descriptor(), "newer", 5));
    file.Abandon();
    EXPECT_EQ(Names(), std::vector<std::string>{"p.tif"});
    ASSERT_TRUE(file.Create(target, 0644));
    ASSERT_TRUE(qv::WriteAll(file.Descriptor(), "newer", 5));
  }
  EXPECT_EQ(Contents(target), "older");
  EXPECT_EQ(Names(), std::vector<std::string>{"p.tif"});
}

// Targets that are not plain files in a folder one may write to.
TEST_F(FileReplacementTest, TargetsOtherThanAPlainFile) {
  fs::create_directory(folder_ + "/taken");
  qv::FileReplacement file;
  EXPECT_FALSE(file.Create(folder_ + "/taken", 0644));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(file.Create(folder_ + "/missing/p.tif", 0644));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Names(), std::vector<std::string>{"taken"});

  // Through a symbolic link the file it names is replaced, and the link stays.
  std::ofstream(folder_ + "/real.tif") << "older";
  fs::create_symlink("real.tif", folder_ + "/link.tif");
  ASSERT_TRUE(file.Create(folder_ + "/link.tif", 0644));
  ASSERT_TRUE(qv::WriteAll(file.Descriptor(), "newer", 5));
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(fs::is_symlink(folder_ + "/link.tif"));
  EXPECT_EQ(Contents(folder_ + "/real.tif"), "newer");

  // A device is written where it is: there is nothing to rename over it.
  ASSERT_TRUE(file.Create("/dev/null", 0644));
  EXPECT_FALSE(file.Pending());
  ASSERT_TRUE(qv::WriteAll(file.Descriptor(), "newer", 5));
  EXPECT_TRUE(file.Commit());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

} // namespace
