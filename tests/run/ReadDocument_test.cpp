// Program::ReadDocument: the upload's reading step on connections the caller
// owns (the fuzz target runs every input through it). It must write what the
// real upload writes, and leave nothing behind in the program object that a
// later run on the same connections could trip over.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "articles/ProductWriters.h"
#include "base/Messages.h"
#include "base/UploadLog.h"
#include "db/ColumnSizes.h"
#include "run/Program.h"
#include "server/Schema.h"
#include "support/ServerFixture.h"
#include "ui/ConsoleToolkit.h"

namespace zorvan {
namespace {

using testsupport::TestBackend;
using testsupport::TestServer;

using testsupport::ReadFile;

std::string ArticleFixture(const std::string& name) {
  return ReadFile(std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/articles/" + name);
}

// The dump without the seeded currencies and with today's date as TODAY, as
// the expected dumps of the fixtures hold it.
std::string Comparable(const std::string& dump) {
  return testsupport::WithoutSeedsAndDate(dump, articles::CurrentDateText());
}

std::unique_ptr<Program> FreshProgram() {
  return std::make_unique<Program>(
      Language::English, [](const MessageTable& messages) { return std::make_unique<ui::ConsoleToolkit>(messages); });
}

class ReadDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddPartner("Holt Supply", "987654321");
    catalog_ = server_.OpenCatalog();
    common_ = server_.OpenCommon();
    MessageTable messages(Language::English);
    UploadLog log(messages);
    for (const server::TableDef* table : server::TablesOf(server::DatabasePart::Catalog))
      db::ReadTableColumns(table->name, *catalog_, widths_, log);
    for (const server::TableDef* table : server::TablesOf(server::DatabasePart::Common))
      db::ReadTableColumns(table->name, *common_, widths_, log);
  }

  // One run inside a transaction that is committed or rolled back.
  bool Read(const std::string& document, bool commit) {
    auto program = FreshProgram();
    catalog_->Execute(catalog_->Dialect().BeginTransaction());
    const bool read = program->ReadDocument(document, {catalog_.get(), common_.get()}, widths_);
    catalog_->Execute(commit ? catalog_->Dialect().CommitTransaction() : catalog_->Dialect().RollbackTransaction());
    return read;
  }

  TestServer server_{TestBackend::Sqlite};
  std::unique_ptr<db::Connection> catalog_;
  std::unique_ptr<db::Connection> common_;
  db::ColumnSizes widths_;
};

TEST_F(ReadDocumentTest, WritesWhatTheUploadWrites) {
  ASSERT_TRUE(Read(ArticleFixture("new_catalog.xml"), true));
  EXPECT_EQ(Comparable(server_.Dump(true)), ArticleFixture("new_catalog.dump"));
}

TEST_F(ReadDocumentTest, ARunRolledBackLeavesNothingForTheNext) {
  const std::string before = server_.Dump();
  const std::string document = ArticleFixture("new_catalog.xml");
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(Read(document, false)) << "run " << run;
    ASSERT_EQ(server_.Dump(), before) << "run " << run;
  }
  // The catalog is still new to the database: it registers and loads in full.
  ASSERT_TRUE(Read(document, true));
  EXPECT_EQ(Comparable(server_.Dump(true)), ArticleFixture("new_catalog.dump"));
}

TEST_F(ReadDocumentTest, ADocumentThatStopsIsNotReadToItsEnd) {
  const std::string document = ArticleFixture("new_catalog.xml");
  const std::string before = server_.Dump();
  for (const std::size_t cut : {document.size() / 3, document.size() / 2, document.size() - 20}) {
    EXPECT_FALSE(Read(document.substr(0, cut), false)) << "cut at " << cut;
    EXPECT_EQ(server_.Dump(), before);
  }
  EXPECT_FALSE(Read("<BMECAT><HEADER>", false));
  EXPECT_FALSE(Read("", false));
}

}  // namespace
}  // namespace zorvan
