// Result codes of the engine's exports, seen through the ordinal table.
#include "engine_test_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>

namespace qvtest {
namespace {

constexpr const char *kUserPassword = "openpassword";
constexpr const char *kOwnerPassword = "permissionpassword";

class EngineResults : public EngineTest {};

// A token that is neither today's nor yesterday's.
int32_t StaleToken() {
  return MakeCallerTokenDaysBack(std::time(nullptr), 2);
}

TEST_F(EngineResults, TokenRuleAcceptsTodayAndYesterdayOnly) {
  const std::time_t now = std::time(nullptr);
  EXPECT_EQ(MakeCallerToken(), MakeCallerTokenDaysBack(now, 0));
  // A call made just before midnight still carries the previous day's token.
  EXPECT_EQ(engine().getPageCount(0, MakeCallerTokenDaysBack(now, 1)), qv::ResultNullHandle);
  EXPECT_EQ(engine().getPageCount(0, StaleToken()), qv::ResultCallTokenRefused);
  // The rule depends on the date, also across a month and a year.
  EXPECT_NE(MakeCallerTokenOfDate(2026, 12, 31), MakeCallerTokenOfDate(2027, 1, 1));
  EXPECT_NE(MakeCallerTokenOfDate(2026, 3, 1), MakeCallerTokenOfDate(2026, 2, 28));
}

TEST_F(EngineResults, RefusedTokenComesFirstWithOrWithoutHandle) {
  const std::string pdf = MakePdf("doc.pdf", 2);
  const intptr_t handle = OpenOrFail(pdf);
  const int32_t bad = StaleToken();
  for (intptr_t h : {intptr_t{0}, handle}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(engine().close(h, bad), qv::ResultCallTokenRefused);
    EXPECT_EQ(engine().run(h, bad), qv::ResultCallTokenRefused);
    EXPECT_EQ(engine().convertPage(h, 1, "x", bad), qv::ResultCallTokenRefused);
    EXPECT_EQ(engine().getPageCount(h, bad), qv::ResultCallTokenRefused);
  }
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"doc.pdf"});
  // The option setter does not look at the token at all.
  EXPECT_EQ(engine().setOption(handle, qv::OptZoom, nullptr, 50, 0, bad), qv::ResultDone);
  EXPECT_EQ(engine().setOption(0, qv::OptZoom, nullptr, 50, 0, MakeCallerToken()), qv::ResultNullHandle);
  EXPECT_EQ(engine().setOption(0, qv::OptZoom, nullptr, 50, 0, bad), qv::ResultNullHandle);
  // The handle is still open and whole after the refused calls.
  EXPECT_EQ(engine().getPageCount(handle, MakeCallerToken()), 2);
  // An option set with a refused token takes effect all the same.
  EXPECT_EQ(engine().setOption(handle, qv::OptOutputKind, nullptr, 7, 0, bad), qv::ResultDone);
  EXPECT_EQ(engine().convertPage(handle, 1, "kind", MakeCallerToken()), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"doc.pdf", "kind.tif"}));
  EXPECT_EQ(Close(handle), qv::ResultDone);
}

TEST_F(EngineResults, NullHandleIsRefused) {
  const int32_t token = MakeCallerToken();
  EXPECT_EQ(engine().close(0, token), qv::ResultNullHandle);
  EXPECT_EQ(engine().run(0, token), qv::ResultNullHandle);
  EXPECT_EQ(engine().convertPage(0, 1, "x", token), qv::ResultNullHandle);
  EXPECT_EQ(engine().getPageCount(0, token), qv::ResultNullHandle);
}

TEST_F(EngineResults, OpenResults) {
  const std::string notPdf = dir_ + "notes.pdf";
  std::ofstream(notPdf) << "plain text, no PDF here\n";
  const std::string encrypted = Fixture("libreoffice-writer-password.pdf");
  const struct {
    const char *what;
    std::string path;
    bool nullPath;
    const char *owner;
    const char *user;
    int32_t token;
    intptr_t expected;
  } cases[] = {
      {"refused token, missing file", dir_ + "missing.pdf", false, nullptr, nullptr, StaleToken(),
       qv::ResultTokenRefused},
      {"null path", "", true, nullptr, nullptr, MakeCallerToken(), qv::ResultFileMissing},
      {"missing file", dir_ + "missing.pdf", false, nullptr, nullptr, MakeCallerToken(),
       qv::ResultFileMissing},
      {"a folder", dir_, false, nullptr, nullptr, MakeCallerToken(), qv::ResultFileMissing},
      {"not a PDF", notPdf, false, nullptr, nullptr, MakeCallerToken(), qv::ResultDocumentRefused},
      {"no password", encrypted, false, nullptr, nullptr, MakeCallerToken(), qv::ResultPasswordRefused},
      {"wrong passwords", encrypted, false, "wrong", "wrong", MakeCallerToken(), qv::ResultPasswordRefused},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(engine().open(c.nullPath ? nullptr : c.path.c_str(), c.owner, c.user, c.token), c.expected);
  }
  // A failed open leaves nothing behind in the document's folder.
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"libreoffice-writer-password.pdf", "notes.pdf"}));
}

TEST_F(EngineResults, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  const std::string pipe = dir_ + "pipe.pdf";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(engine().open(pipe.c_str(), nullptr, nullptr, MakeCallerToken()), qv::ResultDocumentRefused);
}

// Each password opens the document in its own place only; a caller holding one password of unknown kind
// opens again with it in the other place after a refusal.
TEST_F(EngineResults, EncryptedDocumentPasswordPlaces) {
  const std::string encrypted = Fixture("libreoffice-writer-password.pdf");
  const struct {
    const char *owner;
    const char *user;
    bool opens;
  } cases[] = {
      {kOwnerPassword, nullptr, true},       {nullptr, kUserPassword, true},
      {kOwnerPassword, kUserPassword, true}, {kOwnerPassword, "wrong", true},
      {"wrong", kUserPassword, true},        {nullptr, kOwnerPassword, false},
      {kUserPassword, nullptr, false},       {kUserPassword, kOwnerPassword, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.owner ? c.owner : "-") + " / " + (c.user ? c.user : "-"));
    const intptr_t handle = engine().open(encrypted.c_str(), c.owner, c.user, MakeCallerToken());
    if (!c.opens) {
      EXPECT_EQ(handle, qv::ResultPasswordRefused);
      continue;
    }
    ASSERT_GT(handle, 0);
    EXPECT_GT(engine().getPageCount(handle, MakeCallerToken()), 0);
    EXPECT_EQ(Close(handle), qv::ResultDone);
  }
}

TEST_F(EngineResults, PageOutOfRange) {
  const intptr_t handle = OpenOrFail(MakePdf("doc.pdf", 3));
  for (int32_t page : {-1, 0, 4, 1000})
    EXPECT_EQ(engine().convertPage(handle, page, "out", MakeCallerToken()), qv::ResultPageOutOfRange) << page;
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"doc.pdf"});
  EXPECT_EQ(Close(handle), qv::ResultDone);
}

TEST_F(EngineResults, PlaceholdersAnswerTheirNumbers) {
  const struct {
    int ordinal;
    int32_t answer;
  } cases[] = {{2, 1}, {4, 2}, {6, 3}, {8, 4}, {10, 5}, {12, 6}, {13, 88}, {14, 99}};
  for (const auto &c : cases) {
    auto placeholder = library().resolveAs<QvEnginePlaceholderFn>(c.ordinal);
    ASSERT_NE(placeholder, nullptr) << c.ordinal;
    EXPECT_EQ(placeholder(), c.answer) << c.ordinal;
  }
  EXPECT_EQ(library().tableSize(), static_cast<std::size_t>(qv::OrdinalTableSize));
  EXPECT_EQ(library().resolve(0), nullptr);
  EXPECT_EQ(library().resolve(15), nullptr);
}

TEST_F(EngineResults, LibraryExportsOnlyTheOrdinalTable) {
  const std::string command =
      std::string("nm -D --defined-only '") + QV_PROGRAM_DIR + "/libqvengine.so' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::vector<std::string> symbols;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe.get())) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    symbols.push_back(text.substr(text.rfind(' ') + 1));
  }
  EXPECT_EQ(symbols, std::vector<std::string>{"qv_ordinal_table"});
}

} // namespace
} // namespace qvtest
