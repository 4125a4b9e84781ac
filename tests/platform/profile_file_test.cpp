/*
 * Exercises the profile functions of qv against real files, checking both returned values and the
 * exact bytes left on disk. Every test gets a fresh folder and a path inside it where no file
 * exists yet, so a test that needs contents puts them there first. Reads go through
 * GetProfileString and GetProfileInt, writes through WriteProfileString or its batch form. The
 * write tests then compare the whole file, its mode or the number of folder entries, which shows
 * side effects that a read back would miss.
 */
#include "profile_file.h"
#include "write_limit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ProfileFile : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/qv_profile_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/Setting.ini";
  }
  // The mode is put back first because a test can end with the folder at 0500, where an ordinary
  // user could not delete its entries.
  void TearDown() override {
    ::chmod(folder_.c_str(), 0700);
    fs::remove_all(folder_);
  }
  // Replaces the whole file. Binary mode keeps \r\n as given, and the temporary stream closes at
  // the end of the statement, so the text is on disk before the next call reads it.
  void Put(const std::string &text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string folder_, path_;
};

TEST_F(ProfileFile, MatchesNamesWithoutCaseAndTrimsValues) {
  Put("[general]\n  SAVEPATH =  /home/u/out/  \nsavemode=1\n[Page]\nPageZoom=150\n");
  EXPECT_EQ(qv::GetProfileString(path_, "General", "SavePath", "x"), "/home/u/out/");
  EXPECT_EQ(qv::GetProfileInt(path_, "GENERAL", "SaveMode", 7), 1);
  EXPECT_EQ(qv::GetProfileInt(path_, "page", "pagezoom", 0), 150);
  // A key of another section, and a missing section, give the default.
  EXPECT_EQ(qv::GetProfileInt(path_, "Page", "SaveMode", 9), 9);
  EXPECT_EQ(qv::GetProfileString(path_, "Image", "Dpi_X", "d"), "d");
}

TEST_F(ProfileFile, DoubleQuotesAroundAValueAreDropped) {
  // Only one outer pair goes: "/a"b" becomes /a"b. Spaces inside the quotes survive, while those
  // outside are trimmed.
  Put("[General]\nSavePath = \" /home/u/out/ \"\nLogPath=\"/a\"b\"\nO=\"\nDpi=\"150\"\n");
  EXPECT_EQ(qv::GetProfileString(path_, "General", "SavePath", "x"), " /home/u/out/ ");
  EXPECT_EQ(qv::GetProfileString(path_, "General", "LogPath", "x"), "/a\"b");
  EXPECT_EQ(qv::GetProfileString(path_, "General", "O", "x"), "\"") << "a lone quote is the value";
  EXPECT_EQ(qv::GetProfileInt(path_, "General", "Dpi", 0), 150);
}

TEST_F(ProfileFile, MissingOrUnreadableFileGivesDefaults) {
  EXPECT_EQ(qv::GetProfileString(path_, "General", "SavePath", "dflt"), "dflt");
  EXPECT_EQ(qv::GetProfileInt(path_, "General", "SaveMode", 4), 4);
  fs::create_directory(path_); // a folder where the file should be
  EXPECT_EQ(qv::GetProfileInt(path_, "General", "SaveMode", 4), 4);
  EXPECT_FALSE(qv::WriteProfileString(path_, "General", "SaveMode", "1"));
}

TEST_F(ProfileFile, ReadsIntegersLikeTheWindowsReader) {
  // The default passed below is 100, so a result of 0 for "abc" shows that a present but
  // non-numeric value does not fall back to it. Digits are read up to the first other character:
  // "0x10" stops at x and gives 0. 4294967297 is 2^32 + 1, of which the low 32 bits are 1.
  const struct {
    const char *value;
    int32_t expected;
  } cases[] = {
      {"42", 42},          {"-17", -17},     {"+8", 8},     {"12abc", 12}, {"abc", 0},
      {"-", 0},            {"  7", 7},       {"0x10", 0},   {"3.9", 3},    {"007", 7},
      {"4294967297", 1}, // wraps past 32 bits instead of overflowing
  };
  for (const auto &c : cases) {
    Put(std::string("[Image]\nDpi_X=") + c.value + "\n");
    EXPECT_EQ(qv::GetProfileInt(path_, "Image", "Dpi_X", 100), c.expected) << c.value;
  }
  Put("[Image]\nDpi_X=\n");
  EXPECT_EQ(qv::GetProfileInt(path_, "Image", "Dpi_X", 100), 100) << "empty value";
}

TEST_F(ProfileFile, WriteUpdatesInPlaceAndKeepsEveryOtherLine) {
  // The expected text fixes three rules: an updated key keeps the file's spelling but loses the
  // spaces around the equals sign, a new key goes after the last non-blank line of its section,
  // and a new section goes at the end.
  Put("; my notes\n[General]\nsavemode = 0\nUnknown=kept\n\n[Other]\nOpenFileDlg=/data/\n");
  ASSERT_TRUE(qv::WriteProfileString(path_, "GENERAL", "SaveMode", "1"));
  ASSERT_TRUE(qv::WriteProfileString(path_, "General", "SavePath", "/out/"));
  ASSERT_TRUE(qv::WriteProfileString(path_, "Image", "Dpi_X", "300"));
  EXPECT_EQ(Contents(), "; my notes\n[General]\nsavemode=1\nUnknown=kept\nSavePath=/out/\n\n"
                        "[Other]\nOpenFileDlg=/data/\n[Image]\nDpi_X=300\n");
}

TEST_F(ProfileFile, BatchWriteSetsEveryKeyAndNoValueSpansLines) {
  Put("[Other]\nOpenFileDlg=/data/\n");
  // The last entry names the same key as the first in other case, so one line results, with the
  // first spelling and the last value: SaveMode=0. Line breaks inside a value become spaces, so it
  // cannot start a section of its own.
  ASSERT_TRUE(qv::WriteProfileStrings(path_, {{"General", "SaveMode", "1"},
                                              {"General", "SavePath", "/a\n[Other]\nOpenFileDlg=/evil/"},
                                              {"Page", "PageZoom", "150"},
                                              {"general", "savemode", "0"}}));
  EXPECT_EQ(Contents(), "[Other]\nOpenFileDlg=/data/\n[General]\nSaveMode=0\n"
                        "SavePath=/a [Other] OpenFileDlg=/evil/\n[Page]\nPageZoom=150\n");
  EXPECT_EQ(qv::GetProfileString(path_, "Other", "OpenFileDlg", ""), "/data/");
}

TEST_F(ProfileFile, WriteKeepsWindowsLineEnds) {
  Put("[General]\r\nSaveMode=0\r\n");
  ASSERT_TRUE(qv::WriteProfileString(path_, "General", "SaveMode", "1"));
  EXPECT_EQ(Contents(), "[General]\r\nSaveMode=1\r\n");
  EXPECT_EQ(qv::GetProfileString(path_, "General", "SaveMode", ""), "1");
}

TEST_F(ProfileFile, FailedWriteLeavesTheOldFile) {
  // A file its user may not write stops the write before anything is made; a write that runs out of room
  // (for root as well) stops it half written. Either way the old file stays whole and nothing is left beside it.
  enum class Cause { ReadOnlyFile, WriteFails };
  for (const Cause cause : {Cause::ReadOnlyFile, Cause::WriteFails}) {
    if (cause == Cause::ReadOnlyFile && ::geteuid() == 0)
      continue; // root writes into read-only files
    const std::string old = "[General]\nSaveMode=0\n[Other]\nOpenFileDlg=/data/\n";
    Put(old);
    bool written = true;
    if (cause == Cause::ReadOnlyFile) {
      // The mode goes back to 0600 after the call, since the next round's Put opens this same file
      // for writing.
      ASSERT_EQ(::chmod(path_.c_str(), 0400), 0);
      written = qv::WriteProfileStrings(path_, {{"General", "SaveMode", "1"}, {"Page", "PageZoom", "150"}});
      ::chmod(path_.c_str(), 0600);
    } else {
      // Eight bytes are fewer than the nine of "[General]", so the new text cannot fit. The limit
      // covers the whole process, and the scope ends it before the checks below run.
      qv::testing::FileSizeLimit limit(8);
      ASSERT_TRUE(limit.active());
      written = qv::WriteProfileStrings(path_, {{"General", "SaveMode", "1"}, {"Page", "PageZoom", "150"}});
    }
    const char *what = cause == Cause::ReadOnlyFile ? "read-only file" : "failing write";
    EXPECT_FALSE(written) << what;
    EXPECT_EQ(Contents(), old) << what;
    // The one entry allowed is the settings file itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << what << ": no temp file left";
  }
}

// A new settings file is its user's only, whatever the umask; a file that was there keeps its mode, also in
// a folder its user may not write (where it is written in place).
TEST_F(ProfileFile, WriteKeepsTheModeOfTheFile) {
  // With an empty umask nothing masks the mode, so the 0600 expected below has to come from the
  // writer itself.
  const mode_t mask = ::umask(0);
  ASSERT_TRUE(qv::WriteProfileString(path_, "General", "SaveMode", "1"));
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new file";
  // 0640 differs from the mode of a new file, so a rewrite that fell back to 0600 would show.
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  ASSERT_TRUE(qv::WriteProfileString(path_, "General", "SaveMode", "2"));
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "a file that was there";
  // Without write permission on the folder an ordinary user can neither create a file beside the
  // old one nor rename over it. Root is not bound by this, so the checks below have to hold either
  // way.
  ASSERT_EQ(::chmod(folder_.c_str(), 0500), 0);
  EXPECT_TRUE(qv::WriteProfileString(path_, "General", "SaveMode", "3")) << "a folder that takes no new file";
  ::chmod(folder_.c_str(), 0700);
  EXPECT_EQ(qv::GetProfileInt(path_, "General", "SaveMode", 0), 3);
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

} // namespace
