#include "data_protection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each test gets a configuration folder of its own, so no real user key is touched.
class DataProtection : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_protect_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string folder_;
};

TEST_F(DataProtection, RoundTripCreatesAPrivateKey) {
  const auto blob = qv::ProtectData("s3cret pass");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->find("s3cret"), std::string::npos);
  EXPECT_EQ(qv::UnprotectData(*blob).value_or("?"), "s3cret pass");

  struct stat info {};
  ASSERT_EQ(::stat(qv::UserKeyPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  EXPECT_EQ(qv::UserKeyPath(), folder_ + "/quirevane/user.key");

  // A fresh nonce each time: the same text never gives the same blob.
  EXPECT_NE(*qv::ProtectData("s3cret pass"), *blob);
  EXPECT_EQ(qv::UnprotectData(*qv::ProtectData("")).value_or("?"), "");
}

TEST_F(DataProtection, RefusesWhatIsNotOurs) {
  const auto blob = qv::ProtectData("owner");
  ASSERT_TRUE(blob);
  std::string tampered = *blob;
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  const char *cases[] = {"owner", "", "not base64 !", "AAAA", tampered.c_str()};
  for (const char *text : cases)
    EXPECT_FALSE(qv::UnprotectData(text)) << text;

  // Another user's key (here: a new key) does not open the blob.
  fs::remove(qv::UserKeyPath());
  ASSERT_TRUE(qv::ProtectData("x"));
  EXPECT_FALSE(qv::UnprotectData(*blob));
}

TEST_F(DataProtection, KeyFileOfAnotherSizeIsReplacedByANewKey) {
  const auto blob = qv::ProtectData("owner");
  ASSERT_TRUE(blob);
  for (const std::size_t size : {0u, 16u, 31u, 33u, 64u}) {
    std::ofstream(qv::UserKeyPath(), std::ios::binary | std::ios::trunc) << std::string(size, 'k');
    EXPECT_FALSE(qv::UnprotectData(*blob)) << size;
    EXPECT_EQ(fs::file_size(qv::UserKeyPath()), size) << "reading alone replaces nothing";
    const auto again = qv::ProtectData("owner");
    ASSERT_TRUE(again) << size;
    EXPECT_EQ(qv::UnprotectData(*again), "owner") << size;
    EXPECT_EQ(fs::file_size(qv::UserKeyPath()), 32u) << size;
    EXPECT_EQ(fs::status(qv::UserKeyPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(qv::UserKeyPath()).parent_path()), {}), 1)
      << "no temporary key is left behind";
}

TEST_F(DataProtection, NoKeyMeansNothingUnprotectsAndNoKeyIsMade) {
  EXPECT_FALSE(qv::UnprotectData("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
  EXPECT_FALSE(fs::exists(qv::UserKeyPath()));
}

} // namespace
