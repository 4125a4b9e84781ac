#include "range_analyzer.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int result;
  int count;
  std::vector<int> pages;
  std::string message;
};

Outcome AnalyzeText(const char *text, int maxPage, int keepDuplicates = 0) {
  qv::CQVRangeAnalyzer analyzer;
  Outcome out;
  out.result = analyzer.Analyze(text, maxPage, keepDuplicates);
  out.count = analyzer.GetPageCount();
  for (int i = 0; i < out.count; ++i) {
    out.pages.push_back(analyzer.NextPage());
  }
  EXPECT_EQ(analyzer.NextPage(), 0) << "list not exhausted after count pages";
  out.message = analyzer.message();
  return out;
}

std::vector<int> Span(int first, int last) {
  std::vector<int> pages;
  for (int p = first; p <= last; ++p) {
    pages.push_back(p);
  }
  return pages;
}

struct ExpandCase {
  const char *text;
  int maxPage;
  int keepDuplicates;
  std::vector<int> pages;
};

TEST(PageRangeAnalyzer, ExpandsInOrderOfAppearance) {
  const ExpandCase cases[] = {
      {"1,3,-5,10,2-4", 20, 0, {1, 3, 2, 4, 5, 10}},
      {"1,3,-5,10,2-4", 20, 1, {1, 3, 1, 2, 3, 4, 5, 10, 2, 3, 4}},
      {"0", 20, 0, {1}},
      {"-0", 20, 0, {1}},
      {"0-", 5, 0, Span(1, 5)},
      {"0-0", 20, 0, {1}},
      {"007", 20, 0, {7}},
      {"12", 10, 0, {10}},
      {"12-15", 10, 0, {10}},
      {"8-", 10, 0, {8, 9, 10}},
      {"12-", 10, 0, {10}},
      {"-50", 10, 0, Span(1, 10)},
      {"12-5", 10, 0, {}},
      {"5-3", 10, 0, {}},
      {"4", 0, 0, {1}},
      {"-4", 0, 0, {1}},
      {"2-4", 0, 0, {1}},
      {"4-", 0, 0, {}},
      {" 7 ", 20, 0, {7}},
      {"1 ,2", 20, 0, {1, 2}},
      {"1,,3", 20, 0, {1, 3}},
      {",1,", 20, 0, {1}},
      {"3,3,3", 20, 0, {3}},
      {"3,3,3", 20, 1, {3, 3, 3}},
      {"5-7,1-6", 20, 0, {5, 6, 7, 1, 2, 3, 4}},
      // Numbers beyond 32 bits lie above every page.
      {"99999999999999999999", 10, 0, {10}},
      {"3-4294967297", 5, 0, {3, 4, 5}},
      {"-99999999999", 3, 0, {1, 2, 3}},
      {"2147483648-", 4, 0, {4}},
      // Only the first 52 characters of an item are read: the "x" in place 53 is never seen.
      {"0000000000000000000000000000000000000000000000000003x,5", 9, 0, {3, 5}},
      // The cut comes before the spaces are stripped: 50 spaces and "123" leave "12".
      {"          " "          " "          " "          " "          " "123", 200, 0, {12}},
      // A negative last page counts as an empty document.
      {"4", -5, 0, {1}},
      {"4-", -5, 0, {}},
  };
  for (const ExpandCase &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" max " + std::to_string(c.maxPage));
    Outcome out = AnalyzeText(c.text, c.maxPage, c.keepDuplicates);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.count, int(c.pages.size()));
    EXPECT_EQ(out.pages, c.pages);
  }
}

struct FailCase {
  const char *text;
  const char *message;
};

const FailCase kFailures[] = {
    {"", "Invalid custom pages range!"},
    {",,,", "Analysis syntax error,near by ',,,'"},
    {",", "Analysis syntax error,near by ','"},
    {"1, ,3", "Analysis syntax error,near by ''"},
    {"1 2", "Analysis syntax error,near by '1 2'"},
    {" 1 - 3 ", "Analysis syntax error,near by '1 - 3'"},
    {"+3", "Analysis syntax error,near by '+3'"},
    {"--3", "Analysis syntax error,near by '--3'"},
    {"3--", "Analysis syntax error,near by '3--'"},
    {"-", "Analysis syntax error,near by '-'"},
    {"1-2-3", "Analysis syntax error,near by '1-2-3'"},
    {"2,a,x", "Analysis syntax error,near by 'a'"},
    {"1-\t3", "Analysis syntax error,near by '1-\t3'"},
    {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzTAIL", // cut to its first 52 characters
     "Analysis syntax error,near by 'abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz'"},
    // Cut to 52 first (45 spaces and "abcdefg"), then stripped for the message.
    {"          " "          " "          " "          " "     " "abcdefghij",
     "Analysis syntax error,near by 'abcdefg'"},
};

TEST(PageRangeAnalyzer, FailuresGiveTheirMessageAndNoPages) {
  for (const FailCase &c : kFailures) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    Outcome out = AnalyzeText(c.text, 20);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.message, c.message);
  }
  qv::CQVRangeAnalyzer analyzer;
  EXPECT_EQ(analyzer.Analyze(nullptr, 20, 0), 0);
  EXPECT_STREQ(analyzer.message(), "Invalid custom pages range!");
  EXPECT_EQ(analyzer.NextPage(), 0);
}

TEST(PageRangeAnalyzer, CheckSyntaxParsesAlikeWithoutExpanding) {
  for (const FailCase &c : kFailures) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    qv::CQVRangeAnalyzer analyzer;
    EXPECT_EQ(analyzer.CheckSyntax(c.text, 9999), 0);
    EXPECT_STREQ(analyzer.message(), c.message);
  }
  for (const char *text : {"5-3", "20000", "1,3,-5,10,2-4", ",1,"}) {
    SCOPED_TRACE(text);
    qv::CQVRangeAnalyzer analyzer;
    EXPECT_EQ(analyzer.CheckSyntax(text, 9999), 1);
    EXPECT_EQ(analyzer.GetPageCount(), 0);
    EXPECT_EQ(analyzer.NextPage(), 0);
    EXPECT_EQ(analyzer.head(), nullptr);
  }
}

TEST(PageRangeAnalyzer, KeepsParsedItemsAndLeavesTheTextAlone) {
  qv::CQVRangeAnalyzer analyzer;
  const char stored[] = " 12- , -3 ,2-9,x";
  std::string before = stored;
  EXPECT_EQ(analyzer.Analyze(stored, 10, 0), 0);
  EXPECT_EQ(std::string(stored), before);

  struct Expected {
    const char *text;
    int kind, first, last;
  };
  const Expected items[] = {{"12-", qv::RangeItem::ItemFrom, 10, 10},
                            {"-3", qv::RangeItem::ItemUpTo, 1, 3},
                            {"2-9", qv::RangeItem::ItemSpan, 2, 9}};
  const qv::RangeItem *item = analyzer.head();
  for (const Expected &e : items) {
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->text, e.text);
    EXPECT_EQ(item->kind, e.kind);
    EXPECT_EQ(item->first, e.first);
    EXPECT_EQ(item->last, e.last);
    item = item->next.get();
  }
  EXPECT_EQ(item, nullptr) << "the failing item is not kept";
}

// Duplicate removal must give exactly what comparing every entry with all earlier ones gives.
TEST(PageRangeAnalyzer, DuplicateRemovalMatchesPairwiseComparison) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const int maxPage = 1 + int(random() % 40);
    std::string text;
    for (int item = int(random() % 6); item >= 0; --item) {
      int a = int(random() % 50), b = int(random() % 50);
      const std::string forms[] = {std::to_string(a), "-" + std::to_string(a), std::to_string(a) + "-",
                                   std::to_string(a) + "-" + std::to_string(b)};
      text += forms[random() % 4] + ",";
    }
    SCOPED_TRACE(text + " max " + std::to_string(maxPage));
    std::vector<int> expected = AnalyzeText(text.c_str(), maxPage, 1).pages;
    for (size_t i = expected.size(); i-- > 1;) {
      for (size_t j = 0; j < i; ++j) {
        if (expected[j] == expected[i]) {
          expected.erase(expected.begin() + i);
          break;
        }
      }
    }
    EXPECT_EQ(AnalyzeText(text.c_str(), maxPage).pages, expected);
  }
}

TEST(PageRangeAnalyzer, ListLongerThanACountCanHoldFails) {
  Outcome out = AnalyzeText("1-,1-", INT_MAX);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.message, "Invalid custom pages range!");
}

TEST(PageRangeAnalyzer, LongMessageIsCutToItsField) {
  std::string commas(400, ',');
  Outcome out = AnalyzeText(commas.c_str(), 10);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.message.size(), size_t(qv::CQVRangeAnalyzer::kMessageSize - 1));
  EXPECT_EQ(out.message.rfind("Analysis syntax error,near by ',,,", 0), 0u);
}

} // namespace
