#pragma once
// The program-wide objects an article or group map test needs, made fresh for
// each test on a real database of the chosen backend with the catalog
// server's schema: a log in a scratch file (every level), the store with the
// header, article and group map factories, a registered header, and a feeder
// that reads a document with the real libxml2 parser and hands its events to
// the two section readers as the dispatcher does.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "articles/ArticleRecord.h"
#include "articles/Section.h"
#include "base/Messages.h"
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/RunContext.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "db/SqlLayer.h"
#include "groupmap/Section.h"
#include "header/CatalogHeader.h"
#include "header/Section.h"
#include "server/Schema.h"
#include "support/Backends.h"

namespace zorvan::articles::testing {

struct HeaderSetup {
  std::string supplierName = "Holt Supply";
  std::string catalogId = "CAT-1";
  std::string catalogVersion = "1.0";
  std::string currency = "EUR";
  std::vector<std::string> territories;
  // The connection's optimisations (ZORVAN_NO_OPTIMIZE=1 turns them off in the program).
  bool optimize = true;
};

class ArticleTestRun {
 public:
  explicit ArticleTestRun(testsupport::TestBackend backend, const HeaderSetup& setup = {})
      : database_(backend), messages_(Language::English), log_(messages_), store_(sizes_, slots_),
        context_{log_, store_, dispatch_, values_, sizes_, slots_} {
    std::string pattern = ::testing::TempDir() + "/articles-log-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd >= 0) close(fd);
    logPath_ = buffer.data();
    log_.Open(logPath_, false, 2);

    db::OpenOptions options;
    options.optimize = setup.optimize;
    connection_ = db::OpenConnection(database_.connectionString(), options);
    server::CreateSchema(*connection_, server::DatabasePart::Catalog);
    for (const char* table : {"CATALOG", "CATALOGBYLANGUAGE", "CATALOGNODE", "PRODUCT", "PROPERTYGROUP", "PROPERTY",
                              "PRODUCTPROPVALUE", "CATALOGPRODUCTPRICE", "MANUFACTURER", "UNIT"})
      db::ReadTableColumns(table, *connection_, sizes_, log_);
    sizes_.Add("BUSINESSPARTNER.DUNSNUMBER", 50);
    sizes_.Add("BUSINESSPARTNER.NAME", 50);
    sizes_.Add("CURRENCY.CURRENCYCODE", 3);
    slots_.catalog = connection_.get();

    store_.SetFactory(bmecat::kHeaderKind, header::MakeFactory(context_));
    store_.SetFactory(bmecat::kArticleKind, articles::MakeFactory(context_));
    store_.SetFactory(bmecat::kGroupMapKind, groupmap::MakeFactory(context_));
    articleReader_ = articles::MakeReader(context_);
    mapReader_ = groupmap::MakeReader(context_);

    // A registered catalog with one node per group of the tests.
    connection_->Execute("INSERT INTO CATALOG(SUPPLIERCATALOGID,VERSION,CATALOGNAME) VALUES(?,?,?)",
                         {setup.catalogId, setup.catalogVersion, std::string("Test catalog")});
    catalogDbId_ = static_cast<std::int32_t>(
        db::LookupNumber("SELECT MAX(CATALOGID) FROM CATALOG", connection_.get()));
    store_.CreateSectionObjects(bmecat::kHeaderKind);
    header::CatalogHeader* h = header::GetCatalogHeader(store_);
    const bmecat::AttributeTable none;
    h->SetValue("CATALOG_ID", setup.catalogId, none);
    h->SetValue("CATALOG_VERSION", setup.catalogVersion, none);
    h->SetValue("CURRENCY", setup.currency, none);
    h->SetValue("SUPPLIER_NAME", setup.supplierName, none);
    for (const auto& territory : setup.territories) h->SetValue("TERRITORY", territory, none);
    h->SetRegisteredIds(catalogDbId_, kPartnerId, -1);
    values_.transactionKind = bmecat::kNewCatalog;
  }

  ~ArticleTestRun() {
    store_.ReleaseSectionObjects(bmecat::kArticleKind);
    log_.Close();
    std::remove(logPath_.c_str());
  }

  static constexpr std::int32_t kPartnerId = 7;

  db::Connection& connection() { return *connection_; }
  // A second connection to the same database with the optimisations off: it
  // sends every look-up to the database.
  std::unique_ptr<db::Connection> PlainConnection() const {
    db::OpenOptions options;
    options.optimize = false;
    return db::OpenConnection(database_.connectionString(), options);
  }
  bmecat::RunValues& values() { return values_; }
  bmecat::CatalogStore& store() { return store_; }
  bmecat::RunContext& context() { return context_; }
  std::int32_t catalogDbId() const { return catalogDbId_; }
  header::CatalogHeader& header() { return *header::GetCatalogHeader(store_); }
  bmecat::SectionReader& articleReader() { return *articleReader_; }
  ArticleRecord* record() { return static_cast<ArticleRecord*>(store_.GetArticle()); }

  // A catalog node of the test catalog for a group id; its CATEGORYID.
  // Written as the group writer writes them: inserts the SQL layer describes.
  std::int32_t AddNode(const std::string& groupId) {
    auto category = db::OpenInsertRecordset(connection_.get(), "PRODUCTCATEGORY");
    db::SetFieldValue(*category, "CATEGORYNAME", groupId);
    db::UpdateRecordset(*category);
    const std::int64_t categoryId = db::AsInteger(db::GetFieldValue(*category, "CATEGORYID"), -1);
    db::CloseRecordset(*category);
    auto node = db::OpenInsertRecordset(connection_.get(), "CATALOGNODE");
    db::SetFieldValue(*node, "CATALOGID", std::int64_t{catalogDbId_});
    db::SetFieldValue(*node, "GROUPID", groupId);
    db::SetFieldValue(*node, "CATEGORYID", categoryId);
    db::UpdateRecordset(*node);
    db::CloseRecordset(*node);
    return static_cast<std::int32_t>(categoryId);
  }

  // Rows of a query as "a|b|c" lines, NULL as NULL.
  std::vector<std::string> Rows(const std::string& sql, const db::Params& params = {}) {
    std::vector<std::string> out;
    for (const auto& row : connection_->Query(sql, params).rows) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) line += "|";
        line += db::IsNull(row[i]) ? std::string("NULL") : Shown(row[i]);
      }
      out.push_back(line);
    }
    return out;
  }
  std::int64_t Count(const std::string& table) {
    return db::AsInteger(connection_->Query("SELECT COUNT(*) FROM " + table).rows.at(0).at(0));
  }

  // Reads a document fragment (an element, or several wrapped in a root)
  // with libxml2 and routes its events as the dispatcher does: ARTICLE opens
  // the article section, ARTICLE_TO_CATALOGGROUP_MAP the map section, and
  // every text is trimmed of newlines, tabs and spaces. Raises what a save raises.
  // complete=false leaves the document open: the events up to its end are
  // handed over, and the record is looked at before the article is saved.
  void Feed(const std::string& xml, bool complete = true) {
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &StartElement;
    handler.endElementNs = &EndElement;
    handler.characters = &Characters;
    error_ = nullptr;
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, "feed.xml");
    ASSERT_NE(parser, nullptr);
    xmlCtxtUseOptions(parser, XML_PARSE_NONET);
    const int rc = xmlParseChunk(parser, xml.data(), static_cast<int>(xml.size()), complete ? 1 : 0);
    xmlFreeParserCtxt(parser);
    if (error_) std::rethrow_exception(error_);
    if (complete) {
      ASSERT_EQ(rc, 0) << "not well-formed: " << xml;
    }
  }

  // The log's text so far without the timestamps: "[LEVEL] : text" lines.
  std::string LogText() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string out, line;
    while (std::getline(all, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto bracket = line.find(" [");
      out += (bracket == std::string::npos ? line : line.substr(bracket + 1)) + "\n";
    }
    return out;
  }

 private:
  static std::string Shown(const db::Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
      std::ostringstream s;
      s << *d;
      return s.str();
    }
    return db::AsText(v);
  }

  static std::string Trim(std::string_view text) {
    const char* blanks = " \t\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
  }

  bmecat::SectionReader* Current() {
    if (section_ == 7) return articleReader_.get();
    if (section_ == 8) return mapReader_.get();
    return nullptr;
  }

  template <typename F>
  void Guarded(F&& f) {
    if (error_) return;
    try {
      f();
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  static void StartElement(void* self, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**,
                           int nbAttributes, int, const xmlChar** attributes) {
    auto* run = static_cast<ArticleTestRun*>(self);
    run->Guarded([&] {
      const std::string name(reinterpret_cast<const char*>(localname));
      bmecat::Attributes list;
      for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        std::string qualified = a[1] ? std::string(reinterpret_cast<const char*>(a[1])) + ":" : std::string();
        qualified += reinterpret_cast<const char*>(a[0]);
        list.Add(qualified, std::string(reinterpret_cast<const char*>(a[3]), reinterpret_cast<const char*>(a[4])));
      }
      if (name == "ARTICLE") {
        run->section_ = 7;
        if (run->store_.GetCurrentKind() != bmecat::kArticleKind)
          run->store_.ReleaseSectionObjects(run->store_.GetCurrentKind());
      } else if (name == "ARTICLE_TO_CATALOGGROUP_MAP") {
        run->section_ = 8;
        run->store_.ReleaseSectionObjects(run->store_.GetCurrentKind());
      }
      if (auto* reader = run->Current()) reader->OnEvent(name, &list, bmecat::EventKind::StartElement);
    });
  }
  static void EndElement(void* self, const xmlChar* localname, const xmlChar*, const xmlChar*) {
    auto* run = static_cast<ArticleTestRun*>(self);
    run->Guarded([&] {
      if (auto* reader = run->Current())
        reader->OnEvent(reinterpret_cast<const char*>(localname), nullptr, bmecat::EventKind::EndElement);
    });
  }
  static void Characters(void* self, const xmlChar* text, int length) {
    auto* run = static_cast<ArticleTestRun*>(self);
    run->Guarded([&] {
      const std::string trimmed = Trim(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
      if (auto* reader = run->Current()) reader->OnEvent(trimmed, nullptr, bmecat::EventKind::Characters);
    });
  }

  testsupport::ScratchDatabase database_;
  std::unique_ptr<db::Connection> connection_;
  MessageTable messages_;
  UploadLog log_;
  db::ColumnSizes sizes_;
  db::ConnectionSlots slots_;
  bmecat::CatalogStore store_;
  bmecat::DispatchState dispatch_;
  bmecat::RunValues values_;
  bmecat::RunContext context_;
  std::unique_ptr<bmecat::SectionReader> articleReader_;
  std::unique_ptr<bmecat::SectionReader> mapReader_;
  std::string logPath_;
  std::int32_t catalogDbId_ = 0;
  int section_ = 0;
  std::exception_ptr error_;
};

}  // namespace zorvan::articles::testing
