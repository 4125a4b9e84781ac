#include "item_records.h"

#include "range_analyzer.h"

#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qv {

namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<int32_t, std::unique_ptr<ConvertParam>> records;
  int32_t last = 0;
};

Registry &registry() {
  static Registry instance;
  return instance;
}

} // namespace

int32_t ItemRecords::Add(const ConvertParam &record) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Ids count up and wrap past INT32_MAX back to 1, skipping any still in use.
  do
    r.last = r.last == std::numeric_limits<int32_t>::max() ? 1 : r.last + 1;
  while (r.records.count(r.last));
  auto copy = std::make_unique<ConvertParam>();
  CopyRecord(*copy, record);
  r.records.emplace(r.last, std::move(copy));
  return r.last;
}

ConvertParam *ItemRecords::Find(int32_t handle) {
  if (handle <= 0)
    return nullptr;
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto found = r.records.find(handle);
  return found == r.records.end() ? nullptr : found->second.get();
}

void ItemRecords::Free(int32_t handle) {
  if (handle <= 0)
    return;
  std::unique_ptr<ConvertParam> record;
  {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.records.find(handle);
    if (found == r.records.end())
      return;
    record = std::move(found->second);
    r.records.erase(found);
  }
  delete record->OutputNames;
  record->OutputNames = nullptr;
}

int32_t HandleOfText(const QString &text) {
  bool ok = false;
  const int32_t value = text.trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string OutputFolderText(const ConvertParam &record) {
  return record.SaveMode != 0 ? TextOf(record.SavePath) : FolderOf(record.SourcePath);
}

QString ExtractPagesText(const ConvertParam &record) {
  switch (record.PageRange) {
  case 0:
    return "All Pages";
  case 1:
    return "Even Pages";
  case 2:
    return "Odd Pages";
  case 3:
    return "First Page";
  case 4:
    return "Last Page";
  case 5:
    return QString::fromStdString(TextOf(record.C_Pages));
  default:
    return QString();
  }
}

int ExtractCountOf(const ConvertParam &record, int pageCount, bool multiPage) {
  switch (record.PageRange) {
  case 0:
    return pageCount;
  case 1:
    return pageCount / 2;
  case 2:
    return pageCount - pageCount / 2;
  case 3:
  case 4:
    return 1;
  case 5: {
    CQVRangeAnalyzer analyzer;
    const std::string pages = TextOf(record.C_Pages);
    if (analyzer.Analyze(pages.c_str(), pageCount, multiPage ? 1 : 0))
      return analyzer.GetPageCount();
    return pageCount;
  }
  default:
    return pageCount;
  }
}

} // namespace qv
