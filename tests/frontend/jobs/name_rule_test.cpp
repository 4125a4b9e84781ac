/*
 * Checks how output names are built from a template, a counter and a source file's metadata. The
 * template tests load fixed metadata into a rule and compare whole lists of generated names, so a
 * change in tag expansion, padding or counting shows up as a different list. The file tests create
 * real files in a temporary directory, have the rule read them and compare the resulting fields.
 * Expected times go through the local time zone on both sides, which keeps the results the same in
 * whatever zone the tests run.
 */
#include "name_rule.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The negative tm_isdst leaves it to mktime to work out whether daylight saving applies on that
// date; a fixed 0 would shift summer times by an hour.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The order is name, type, size, creation, last access, last write. The three times differ, so a
// tag that picks the wrong one is noticed.
qv::NameRule RuleForReport() {
  qv::NameRule rule;
  rule.SetFileMetadata("report", "PDF document", "2 KB", "03-05-2007 9:04:07", "03-06-2007 10:00:00",
                       "03-07-2007 11:30:59");
  return rule;
}

// With useNumbers false the counter runs in letters instead of decimal digits; names holds the
// full expected list, in order.
struct NameCase {
  const char *templateText;
  const char *start;
  bool useNumbers;
  int count;
  Names names;
};

TEST(JobsNameRule, MakesNamesFromTemplateAndCounter) {
  // In letters A stands for zero, so Z is followed by BA, as 9 is by 10, and Y in a two-mark run
  // becomes AY. The first name repeats the start as typed, and later ones are upper case: y, Z,
  // BA. A digit in the start counts as zero, so 1 is followed by B. Each separate run of marks in
  // a template receives the same counter value. The twenty-digit start is beyond 64 bits, so the
  // decimal counter cannot be a plain integer.
  const NameCase cases[] = {
      {"<File_Name>####", "0", true, 3, {"report0000", "report0001", "report0002"}},
      {"<File_Name>####", "0001", true, 3, {"report1", "report2", "report3"}},
      {"p##_<File_Size>", "7", true, 2, {"p07_2 KB", "p08_2 KB"}},
      {"a#b#c", "1", true, 2, {"a1b1c", "a2b2c"}},
      {"plain", "1", true, 3, {"plain", "plain", "plain"}},
      {"<File_Type> <File_CreationTime>#",
       "9",
       true,
       2,
       {"PDF document 03-05-2007 9:04:079", "PDF document 03-05-2007 9:04:0710"}},
      {"<File_LastAccessTime>|<File_LastWriteTime>",
       "1",
       true,
       1,
       {"03-06-2007 10:00:00|03-07-2007 11:30:59"}},
      // Tags outside the table, in another letter case included, disappear.
      {"x<Author>y<file_name>", "1", true, 2, {"xy", "xy"}},
      // Stray brackets.
      {"x<y", "1", true, 1, {"xy"}},
      {"x>y", "1", true, 1, {"xy"}},
      {"a<<File_Name>>b", "1", true, 1, {"areportb"}},
      {"x<<y", "1", true, 1, {"x<y"}},
      {"a>b<File_Name>#", "1", true, 1, {"abreport1"}},
      {">x>y<z>", "1", true, 1, {"xy"}},
      // A start that is not a decimal number counts from its leading digits, 0 without any.
      {"n#", "12ab", true, 2, {"n12", "n13"}},
      {"n###", "x", true, 2, {"n000", "n001"}},
      {"#", "99999999999999999999", true, 2, {"99999999999999999999", "100000000000000000000"}},
      // Letters.
      {"##", "Y", false, 4, {"AY", "AZ", "BA", "BB"}},
      {"#", "Z", false, 2, {"Z", "BA"}},
      {"#", "y", false, 3, {"y", "Z", "BA"}},
      {"###", "AZZ", false, 3, {"AZZ", "BAA", "BAB"}},
      {"#", "ZZ", false, 2, {"ZZ", "BAA"}},
      {"##########", "B", false, 2, {"AAAAAAAB", "AAAAAAAC"}},
      {"#", "ZZZZZZZZ", false, 2, {"ZZZZZZZZ", "BAAAAAAAA"}},
      {"#-#", "A1Z", false, 2, {"A1Z-A1Z", "BA-BA"}},
      {"#", "1", false, 3, {"1", "B", "C"}},
  };
  for (const NameCase &c : cases) {
    // A failed expectation does not stop the loop, so the trace tells which template and start it
    // came from.
    SCOPED_TRACE(std::string(c.templateText) + " from " + c.start);
    qv::NameRule rule = RuleForReport();
    Names names;
    rule.MakeNames(&names, c.start, c.templateText, c.useNumbers, c.count);
    EXPECT_EQ(names, c.names);
  }
}

TEST(JobsNameRule, MakesNothingWithoutStartTemplateOrCount) {
  qv::NameRule rule = RuleForReport();
  Names names;
  rule.MakeNames(&names, "", "a#", true, 3);
  rule.MakeNames(&names, "1", "", true, 3);
  rule.MakeNames(&names, "1", "a#", true, 0);
  rule.MakeNames(&names, "1", "a#", false, -2);
  // The cast gives the null pointer a list type; a bare nullptr would not say which kind of list
  // is meant.
  rule.MakeNames(static_cast<Names *>(nullptr), "1", "a#", true, 3);
  EXPECT_TRUE(names.empty());

  QStringList list;
  rule.MakeNames(&list, "1", "<File_Name>_#", true, 2);
  EXPECT_EQ(list, QStringList({"report_1", "report_2"}));
}

// Expansion is a single pass over the template: a value that looks like a tag stays literal, and a
// closing bracket inside a value does not end the tag that follows.
TEST(JobsNameRule, InsertedValuesAreNotExpandedAgain) {
  qv::NameRule rule;
  rule.SetFileMetadata("<File_Name>", "", "", "", "", "");
  EXPECT_EQ(rule.ExpandTags("a<File_Name>b"), "a<File_Name>b");
  rule.SetFileMetadata("x>", "", "", "", "", "");
  EXPECT_EQ(rule.ExpandTags("<File_Name><File_Name>"), "x>x>");
  // A listed tag whose value is the text "0" disappears.
  rule.SetFileMetadata("0", "", "", "", "", "");
  EXPECT_EQ(rule.ExpandTags("-<File_Name>-"), "--");
}

// Sizes are divided by 1024 and rounded down, except that a non-empty file shows at least 1 KB:
// 2047 gives 1, 3000 gives 2. In times the hour has no leading zero, while the other parts are
// padded.
TEST(JobsNameRule, SizeAndTimeTexts) {
  const std::pair<uint64_t, const char *> sizes[] = {
      {0, "0 KB"},    {1, "1 KB"},    {1023, "1 KB"}, {1024, "1 KB"},
      {2047, "1 KB"}, {2048, "2 KB"}, {3000, "2 KB"}, {5ull << 30, "5242880 KB"},
  };
  for (const auto &[size, text] : sizes) {
    EXPECT_EQ(qv::NameRule::SizeToKbText(size), text) << size;
  }
  EXPECT_EQ(qv::NameRule::FileTimeText(LocalTime(2007, 3, 5, 9, 4, 7)), "03-05-2007 9:04:07");
  EXPECT_EQ(qv::NameRule::FileTimeText(LocalTime(2024, 12, 31, 23, 59, 58)), "12-31-2024 23:59:58");
}

// Each accented letter takes two bytes, so the 400-byte text must be cut at an even length: 258
// bytes are 129 letters, 30 bytes are 15.
TEST(JobsNameRule, FieldsAreCutWithoutSplittingCharacters) {
  std::string accents;
  for (int i = 0; i < 200; ++i) {
    accents += "\xC3\xA9"; // é
  }
  qv::NameRule rule;
  rule.SetFileMetadata(accents, accents, "1 KB", "", "", "");
  EXPECT_EQ(std::string(rule.metadata().FileName), accents.substr(0, 258));
  EXPECT_EQ(std::string(rule.metadata().FileType), accents.substr(0, 30));
  EXPECT_STREQ(rule.metadata().FileSizeText, "1 KB");
}

// Each test gets its own fixture object and so its own directory, which is removed with its
// contents when the test ends.
class JobsNameRuleFile : public ::testing::Test {
protected:
  std::string Path(const char *name) const { return (dir.path() + "/" + name).toStdString(); }
  QTemporaryDir dir;
};

TEST_F(JobsNameRuleFile, ReadsNameSizeTypeAndTimes) {
  std::string path = Path("report.final.pdf");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // The header line is 9 bytes, which with 2991 spaces makes 3000, shown as 2 KB.
  std::string body = "%PDF-1.4\n" + std::string(2991, ' ');
  ASSERT_EQ(::write(fd, body.data(), body.size()), ssize_t(body.size()));
  ::close(fd);
  // The access time comes first, then the write time. They are set after the file is written and
  // closed, because writing would move the write time to now.
  const timespec times[2] = {{LocalTime(2007, 3, 6, 8, 0, 1), 0}, {LocalTime(2007, 3, 5, 9, 4, 7), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  qv::NameRule rule;
  qv::FileMetadata meta = rule.ReadFileMetadata(path);
  // The comparison covers the whole struct, including bytes behind the text terminators, so the
  // returned record and the stored one must match byte for byte.
  EXPECT_EQ(std::memcmp(&meta, &rule.metadata(), sizeof meta), 0);
  EXPECT_STREQ(meta.FileName, "report.final");
  EXPECT_EQ(meta.FileSize, 3000);
  EXPECT_STREQ(meta.FileSizeText, "2 KB");
  EXPECT_STREQ(meta.LastAccessTime, "03-06-2007 8:00:01");
  EXPECT_STREQ(meta.LastWriteTime, "03-05-2007 9:04:07");
  // The birth time is now where the file system records it, else the last write time.
  struct statx sx;
  ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx), 0);
  std::time_t born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  // utimensat cannot set a birth time, so the expected text is taken from the file itself.
  EXPECT_EQ(meta.CreationTime, qv::NameRule::FileTimeText(born));
  EXPECT_GT(std::strlen(meta.FileType), 0u);
  EXPECT_LT(std::strlen(meta.FileType), sizeof meta.FileType);
}

// The name is still taken from the path. Time zero is formatted through the rule because its text
// depends on the local zone.
TEST_F(JobsNameRuleFile, MissingFileGivesZeroSizeAndTimes) {
  qv::NameRule rule;
  qv::FileMetadata meta = rule.ReadFileMetadata(Path("gone.pdf"));
  EXPECT_STREQ(meta.FileName, "gone");
  EXPECT_EQ(meta.FileSize, 0);
  EXPECT_STREQ(meta.FileSizeText, "0 KB");
  const std::string zero = qv::NameRule::FileTimeText(0);
  EXPECT_EQ(meta.CreationTime, zero);
  EXPECT_EQ(meta.LastAccessTime, zero);
  EXPECT_EQ(meta.LastWriteTime, zero);
  EXPECT_GT(std::strlen(meta.FileType), 0u) << "the type still comes from the name";
}

// A FIFO in the list must not stall the reader waiting for a writer.
TEST_F(JobsNameRuleFile, FifoIsReadWithoutWaitingForAWriter) {
  std::string path = Path("pipe.pdf");
  // Opening a FIFO for reading normally blocks until a writer appears; none does here, so a
  // blocking open would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  qv::NameRule rule;
  qv::FileMetadata meta = rule.ReadFileMetadata(path);
  EXPECT_STREQ(meta.FileName, "pipe");
  EXPECT_EQ(meta.FileSize, 0);
  EXPECT_STREQ(meta.FileSizeText, "0 KB");
}

// 3 GiB is 3221225472 bytes, above the 32-bit maximum of 2147483647, so the number is capped. The
// text comes from the real size: 3 times 1048576 is 3145728 KB.
TEST_F(JobsNameRuleFile, LargeFileClampsSizeButNotItsText) {
  std::string path = Path("big.pdf");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 3ll << 30), 0); // sparse, takes no space
  ::close(fd);
  qv::NameRule rule;
  qv::FileMetadata meta = rule.ReadFileMetadata(path);
  EXPECT_EQ(meta.FileSize, INT32_MAX);
  EXPECT_STREQ(meta.FileSizeText, "3145728 KB");
}

} // namespace
