// Checks a custom page expression such as "1,3,-5,10,2-4" and expands it into the ordered list of 1-based
// pages to convert, clamped to the document's last page.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// One parsed comma-separated item of an expression.
struct RangeItem {
  enum Kind : int32_t { ItemNone = 0, ItemSingle = 1, ItemUpTo = 2, ItemFrom = 3, ItemSpan = 4 };
  static constexpr int kTextLength = 52; // longer items are read from their first 52 characters

  char text[kTextLength + 1] = {};
  int32_t kind = ItemNone;
  int32_t first = 0;
  int32_t last = 0;
  std::unique_ptr<RangeItem> next;
};

class CQVRangeAnalyzer {
public:
  static constexpr int kMessageSize = 256;

  CQVRangeAnalyzer() = default;
  ~CQVRangeAnalyzer();
  CQVRangeAnalyzer(const CQVRangeAnalyzer &) = delete;
  CQVRangeAnalyzer &operator=(const CQVRangeAnalyzer &) = delete;

  // 1 when every item parsed and the page list was built, 0 on failure (message() says why, count 0).
  // Later duplicates are dropped unless keepDuplicates is non-zero. The text itself is never changed.
  int Analyze(const char *text, int maxPage, int keepDuplicates);
  // The same parse, results and messages as Analyze, without storing or expanding anything.
  int CheckSyntax(const char *text, int maxPage);

  int GetPageCount() const { return count_; }
  // The next page of the result in list order; 0 when the list is exhausted or was never built.
  int NextPage();

  const char *message() const { return message_; }
  const RangeItem *head() const { return head_.get(); }

private:
  void Reset();
  int Parse(const char *text, int maxPage, bool store);
  void Fail(const char *prefix, const char *text, const char *suffix);
  bool Expand();
  void RemoveDuplicates();

  std::vector<int32_t> pages_; // removed duplicates hold -1
  int size_ = 0;               // entries in pages_, removed ones included
  int count_ = 0;              // pages in the result
  int cursor_ = -1;            // next entry NextPage reads; -1 until a list was built
  char message_[kMessageSize] = {};
  std::unique_ptr<RangeItem> head_;
  RangeItem *tail_ = nullptr;
};

} // namespace qv
