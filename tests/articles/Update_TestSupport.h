#pragma once
// Sequences of real `zorvan` runs on one database of each backend: a new
// catalog first, then documents that change it. What a run changed is shown
// as the difference of the `zorvan-admin dump` before and after it, with ids
// shown by the rows' natural keys so that both backends give the same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "articles/ProductWriters.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"
#include "support/ServerFixture.h"

namespace zorvan::articles::sequence {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string FixturePath(const std::string& name) {
  return std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/articles2/" + name;
}

// The dump without the seeded currencies and with today's date as TODAY.
inline std::string Normalised(const std::string& dump) {
  return testsupport::WithoutSeedsAndDate(dump, CurrentDateText());
}

inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// What changed from one dump to the next: "- line" for every line gone and
// "+ line" for every line added, gone ones first, each group sorted.
inline std::vector<std::string> Difference(const std::string& before, const std::string& after) {
  std::multiset<std::string> old, now;
  for (auto& line : LinesOf(before)) old.insert(line);
  for (auto& line : LinesOf(after)) now.insert(line);
  std::vector<std::string> gone, added;
  std::set_difference(old.begin(), old.end(), now.begin(), now.end(), std::back_inserter(gone));
  std::set_difference(now.begin(), now.end(), old.begin(), old.end(), std::back_inserter(added));
  std::vector<std::string> result;
  for (auto& line : gone) result.push_back("- " + line);
  for (auto& line : added) result.push_back("+ " + line);
  return result;
}

// The lines of a dump of one table whose text holds `part`.
inline std::vector<std::string> TableLines(const std::string& dump, const std::string& table,
                                           const std::string& part = "") {
  std::vector<std::string> lines;
  for (auto& line : LinesOf(dump))
    if (line.rfind(table + "|", 0) == 0 && line.find(part) != std::string::npos) lines.push_back(line);
  return lines;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// How the dump names a product of the test catalog.
inline std::string ProductKey(const std::string& partNumber, const std::string& catalog = "PUMPS-1") {
  return "[" + catalog + ",1.0,[Holt Supply,987654321]," + partNumber + "]";
}

class CatalogSequence : public testsupport::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    server_ = std::make_unique<testsupport::TestServer>(GetParam());
    server_->AddPartner("Holt Supply", "987654321");
  }

  // Runs zorvan on the document (log level 2) and keeps the run's result.
  testsupport::RunResult Upload(const std::string& document, const std::string& name = "in.xml") {
    const std::string path = server_->WriteFile(name, document);
    return server_->RunZorvan({"/f", path, "/l", server_->LogPath(), "/lo", "2"});
  }
  // The same, and the run must commit.
  testsupport::RunResult Committed(const std::string& document, const std::string& name = "in.xml") {
    testsupport::RunResult run = Upload(document, name);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err << run.log;
    return run;
  }

  std::string Dump() { return Normalised(server_->Dump(true)); }

  // The new catalog all sequences start from, compared with its expected dump.
  testsupport::RunResult LoadBaseCatalog() {
    testsupport::RunResult run = Committed(ReadFile(FixturePath("catalog.xml")), "catalog.xml");
    const std::string actual = Dump();
    const std::string expected = ReadFile(FixturePath("catalog.dump"));
    if (actual != expected)
      std::ofstream(std::string(ZORVAN_BINARY_DIR) + "/articles2-catalog.dump.actual", std::ios::binary) << actual;
    EXPECT_EQ(actual, expected);
    return run;
  }

  std::unique_ptr<testsupport::TestServer> server_;
};

inline bool LogHas(const testsupport::RunResult& run, const std::string& text) {
  return run.log.find(text) != std::string::npos;
}

// The header of a document of the test catalog for a transaction element.
inline std::string Document(const std::string& transaction, const std::string& body,
                            const std::string& catalogId = "PUMPS-1") {
  const std::string ns = transaction == "T_NEW_CATALOG"       ? "bmecat_new_catalog"
                         : transaction == "T_UPDATE_PRODUCTS" ? "bmecat_update_products"
                                                              : "bmecat_update_prices";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/" + ns + "\">\n"
         "  <HEADER>\n    <CATALOG>\n      <LANGUAGE>deu</LANGUAGE>\n      <CATALOG_ID>" + catalogId +
         "</CATALOG_ID>\n      <CATALOG_VERSION>1.0</CATALOG_VERSION>\n"
         "      <CATALOG_NAME>Pumps and valves</CATALOG_NAME>\n      <TERRITORY>DE</TERRITORY>\n"
         "      <CURRENCY>EUR</CURRENCY>\n    </CATALOG>\n    <SUPPLIER>\n"
         "      <SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID>\n      <SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME>\n"
         "    </SUPPLIER>\n  </HEADER>\n  <" + transaction + (transaction == "T_NEW_CATALOG" ? "" : " prev_version=\"1\"") +
         ">\n" + body + "  </" + transaction + ">\n</BMECAT>\n";
}

}  // namespace zorvan::articles::sequence
