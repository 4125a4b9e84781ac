#include "range_analyzer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

namespace {

constexpr const char *kInvalidRange = "Invalid custom pages range!";
constexpr const char *kSyntaxError = "Analysis syntax error,near by '";

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A run too long for 32 bits stops at INT32_MAX, which lies above every page and so clamps to the last one.
int32_t ReadNumber(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) {
    value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

// Clamped to the last page, then 0 read as page 1.
int32_t ClampPage(std::string_view digits, int32_t maxPage) {
  int32_t page = std::min(ReadNumber(digits), maxPage);
  return page == 0 ? 1 : page;
}

void StripSpaces(char *text) {
  size_t length = std::strlen(text);
  size_t begin = 0;
  while (begin < length && text[begin] == ' ') {
    ++begin;
  }
  while (length > begin && text[length - 1] == ' ') {
    --length;
  }
  std::memmove(text, text + begin, length - begin);
  text[length - begin] = '\0';
}

// Fills item from its text (which loses its outer spaces); false when the text has none of the four forms.
bool ParseItem(RangeItem &item, int32_t maxPage) {
  StripSpaces(item.text);
  std::string_view text(item.text);
  if (text.empty()) {
    return false;
  }
  if (AllDigits(text)) {
    item.kind = RangeItem::ItemSingle;
    item.first = item.last = ClampPage(text, maxPage);
    return true;
  }
  if (text.size() > 1 && text.front() == '-' && AllDigits(text.substr(1))) {
    item.kind = RangeItem::ItemUpTo;
    item.first = 1;
    item.last = ClampPage(text.substr(1), maxPage);
    return true;
  }
  if (text.back() == '-' && AllDigits(text.substr(0, text.size() - 1))) {
    item.kind = RangeItem::ItemFrom;
    item.first = ClampPage(text.substr(0, text.size() - 1), maxPage);
    item.last = maxPage;
    return true;
  }
  size_t hyphen = text.find('-');
  if (hyphen == std::string_view::npos || hyphen == 0 || hyphen == text.size() - 1) {
    return false;
  }
  std::string_view a = text.substr(0, hyphen);
  std::string_view b = text.substr(hyphen + 1);
  if (!AllDigits(a) || !AllDigits(b)) {
    return false;
  }
  item.kind = RangeItem::ItemSpan;
  item.first = ClampPage(a, maxPage);
  item.last = ClampPage(b, maxPage);
  return true;
}

void SetItemText(RangeItem &item, std::string_view chunk) {
  size_t length = std::min<size_t>(chunk.size(), RangeItem::kTextLength);
  std::memcpy(item.text, chunk.data(), length);
  item.text[length] = '\0';
}

// Calls visit(chunk) for every non-empty comma-separated chunk until it returns false; returns the number of
// chunks visited. Keeps no state outside the call, since several threads split expressions at once.
template <typename Visit> int ForEachChunk(std::string_view text, Visit visit) {
  int chunks = 0;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = std::min(text.find(',', begin), text.size());
    if (end > begin) {
      ++chunks;
      if (!visit(text.substr(begin, end - begin))) {
        break;
      }
    }
    begin = end + 1;
  }
  return chunks;
}

} // namespace

CQVRangeAnalyzer::~CQVRangeAnalyzer() {
  Reset();
}

void CQVRangeAnalyzer::Reset() {
  // Unlinked one by one so that a long item chain cannot exhaust the stack through nested destructors.
  while (head_) {
    head_ = std::move(head_->next);
  }
  tail_ = nullptr;
  pages_.clear();
  size_ = 0;
  count_ = 0;
  cursor_ = -1;
}

void CQVRangeAnalyzer::Fail(const char *prefix, const char *text, const char *suffix) {
  // The message has a fixed width; a long expression is cut rather than overrunning it.
  std::snprintf(message_, sizeof message_, "%s%s%s", prefix, text, suffix);
}

int CQVRangeAnalyzer::Parse(const char *text, int maxPage, bool store) {
  if (text == nullptr || *text == '\0') {
    Fail(kInvalidRange, "", "");
    return 0;
  }
  // A negative last page would yield pages below 1; it counts as an empty document.
  const int32_t last = std::max(maxPage, 0);
  bool failed = false;
  int chunks = ForEachChunk(text, [&](std::string_view chunk) {
    auto item = std::make_unique<RangeItem>();
    SetItemText(*item, chunk);
    if (!ParseItem(*item, last)) {
      Fail(kSyntaxError, item->text, "'");
      failed = true;
      return false;
    }
    if (store) {
      RangeItem *added = item.get();
      (tail_ ? tail_->next : head_) = std::move(item);
      tail_ = added;
    }
    return true;
  });
  if (chunks == 0) {
    Fail(kSyntaxError, text, "'");
    return 0;
  }
  return failed ? 0 : 1;
}

int CQVRangeAnalyzer::Analyze(const char *text, int maxPage, int keepDuplicates) {
  Reset();
  // Items parsed before a failing one stay in the list; nothing is expanded then.
  if (!Parse(text, maxPage, true) || !Expand()) {
    return 0;
  }
  if (keepDuplicates == 0) {
    RemoveDuplicates();
  }
  return 1;
}

int CQVRangeAnalyzer::CheckSyntax(const char *text, int maxPage) {
  return Parse(text, maxPage, false);
}

bool CQVRangeAnalyzer::Expand() {
  int64_t total = 0;
  for (const RangeItem *item = head_.get(); item; item = item->next.get()) {
    total += std::max<int64_t>(int64_t(item->last) - item->first + 1, 0);
  }
  if (total == 0) {
    return true;
  }
  // The page count is a 32-bit number; a list longer than that cannot be handed out.
  if (total > INT32_MAX) {
    Fail(kInvalidRange, "", "");
    return false;
  }
  pages_.reserve(static_cast<size_t>(total));
  for (const RangeItem *item = head_.get(); item; item = item->next.get()) {
    for (int64_t page = item->first; page <= item->last; ++page) {
      pages_.push_back(static_cast<int32_t>(page));
    }
  }
  size_ = count_ = static_cast<int>(total);
  cursor_ = 0;
  return true;
}

void CQVRangeAnalyzer::RemoveDuplicates() {
  if (pages_.empty()) {
    return;
  }
  // Every entry lies in 1..last page, so one bit per page finds the earlier occurrences in a single pass; the
  // first occurrence stays where it is and the order is kept.
  int32_t highest = *std::max_element(pages_.begin(), pages_.end());
  std::vector<bool> seen(static_cast<size_t>(highest) + 1);
  for (int32_t &page : pages_) {
    if (seen[page]) {
      page = -1;
      --count_;
    } else {
      seen[page] = true;
    }
  }
}

int CQVRangeAnalyzer::NextPage() {
  if (cursor_ < 0) {
    return 0;
  }
  while (cursor_ < size_) {
    int32_t page = pages_[cursor_++];
    if (page > 0) {
      return page;
    }
  }
  return 0;
}

} // namespace qv
