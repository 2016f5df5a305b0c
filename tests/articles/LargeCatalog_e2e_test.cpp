// A generated catalog of 10,000 and of 100,000 articles (groups, two prices
// each for the header's two territories, one placement each) loaded into
// SQLite by the real `zorvan`: the resident memory stays flat and the time
// per article does not grow with the catalog.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/Sanitizer.h"
#include "support/ServerFixture.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace zorvan::articles {
namespace {

using testsupport::TestBackend;
using testsupport::TestServer;

// Articles are spread over the groups by remainder, so a group holds 50 of 10,000 articles and 500
// of 100,000.
constexpr int kGroups = 200;

// Writes the catalog straight to a file, article by article.
void WriteCatalog(const std::string& path, int articles) {
  std::ofstream out(path, std::ios::binary);
  // Two TERRITORY elements in the header and none in the prices: each price is stored once per
  // territory. The supplier's number and name have to match the partner the test adds.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
         "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>BIG-1</CATALOG_ID><CATALOG_VERSION>1.0</CATALOG_VERSION>"
         "<CATALOG_NAME>Generated</CATALOG_NAME><TERRITORY>DE</TERRITORY><TERRITORY>AT</TERRITORY>"
         "<CURRENCY>EUR</CURRENCY></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">111222333</SUPPLIER_ID>"
         "<SUPPLIER_NAME>Bulk Supply</SUPPLIER_NAME></SUPPLIER></HEADER>\n<T_NEW_CATALOG>\n<CATALOG_GROUP_SYSTEM>\n"
         "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>ROOT</GROUP_ID><GROUP_NAME>All</GROUP_NAME>"
         "<PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>\n";
  for (int g = 0; g < kGroups; ++g)
    out << "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>G" << g << "</GROUP_ID><GROUP_NAME>Group " << g
        << "</GROUP_NAME><PARENT_ID>ROOT</PARENT_ID></CATALOG_STRUCTURE>\n";
  out << "</CATALOG_GROUP_SYSTEM>\n";
  // The values repeat in cycles, so units and makers stay few however large the catalog is: 2
  // units and 50 makers. Article 95 gets 15.50 from quantity 1 and 14.50 from quantity 10.
  for (int a = 0; a < articles; ++a) {
    out << "<ARTICLE mode=\"new\">\n  <SUPPLIER_AID>A-" << a
        << "</SUPPLIER_AID>\n  <ARTICLE_DETAILS>\n    <DESCRIPTION_SHORT>Article " << a
        << "</DESCRIPTION_SHORT>\n    <MANUFACTURER_NAME>Maker " << a % 50
        << "</MANUFACTURER_NAME>\n  </ARTICLE_DETAILS>\n  <ARTICLE_ORDER_DETAILS>\n    <ORDER_UNIT>"
        << (a % 2 ? "C62" : "PK") << "</ORDER_UNIT>\n    <PRICE_QUANTITY>1</PRICE_QUANTITY>\n"
        << "  </ARTICLE_ORDER_DETAILS>\n  <ARTICLE_PRICE_DETAILS>\n"
        << "    <ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>" << 10 + a % 90
        << ".50</PRICE_AMOUNT><TAX>0.19</TAX><LOWER_BOUND>1</LOWER_BOUND></ARTICLE_PRICE>\n"
        << "    <ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>" << 9 + a % 90
        << ".50</PRICE_AMOUNT><TAX>0.19</TAX><LOWER_BOUND>10</LOWER_BOUND></ARTICLE_PRICE>\n"
        << "  </ARTICLE_PRICE_DETAILS>\n</ARTICLE>\n";
  }
  for (int a = 0; a < articles; ++a)
    out << "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>A-" << a << "</ART_ID><CATALOG_GROUP_ID>G" << a % kGroups
        << "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
  // The stream is flushed and closed when the function returns, before the program is started on
  // the file.
  out << "</T_NEW_CATALOG>\n</BMECAT>\n";
}

struct Measured {
  // Stays at -1 when the program could not be started.
  int exitCode = -1;
  double seconds = 0;     // wall time
  double cpuSeconds = 0;  // user and system time of the process
  long peakKiB = 0;
};

// Runs zorvan and measures its wall time and peak resident memory.
Measured RunMeasured(const TestServer& server, const std::string& document) {
  const std::string program = std::string(ZORVAN_BINARY_DIR) + "/zorvan";
  const std::string logPath = server.LogPath();
  std::vector<std::string> args{program, "/f", document, "/l", logPath, "/lo", "1"};
  std::vector<std::string> env{"DRAVIK_CONFIG=" + server.ConfigPath(), "LANG=C.UTF-8"};
  // Inherited entries with the names set above are dropped, so that the child sees one value for
  // each, and the display settings are not passed on. A search with rfind at position 0 tests for
  // a prefix.
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("DRAVIK_CONFIG=", 0) != 0 && entry.rfind("LANG=", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 &&
        entry.rfind("WAYLAND_DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
      env.push_back(entry);
  }
  // These hold pointers into the strings of args and env, so neither vector may change from here
  // until the program is started. Both lists have to end in a null pointer.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Measured m;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) return m;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  // Gives the usage of this one child. The total over all children would carry the peak of an
  // earlier run into the later one.
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A death by signal is reported as a shell does it, so signal 9 gives 137 and cannot pass for
  // success.
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Linux reports this value in KiB.
  m.peakKiB = usage.ru_maxrss;
  m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return m;
}

std::int64_t Count(db::Connection& connection, const std::string& table) {
  return db::AsInteger(connection.Query("SELECT COUNT(*) FROM " + table).rows.at(0).at(0));
}

TEST(LargeCatalog, LoadsInFlatMemoryAndTimePerArticleDoesNotGrow) {
  std::vector<double> perArticle;
  // The small catalog has to come first, because the final comparison reads the results by
  // position.
  for (const int articles : {10000, 100000}) {
    TestServer server(TestBackend::Sqlite);
    server.AddPartner("Bulk Supply", "111222333");
    const std::string document = server.Folder() + "/big.xml";
    WriteCatalog(document, articles);
    const Measured m = RunMeasured(server, document);
    ASSERT_EQ(m.exitCode, 0) << "articles: " << articles;
    auto catalog = server.OpenCatalog();
    EXPECT_EQ(Count(*catalog, "PRODUCT"), articles);
    // Two prices in two territories make four rows per article: 40,000 and 400,000.
    EXPECT_EQ(Count(*catalog, "CATALOGPRODUCTPRICE"), 4 * articles);
    EXPECT_EQ(Count(*catalog, "PRODUCTSBYCATEGORY"), articles);
    if (testsupport::kResidentMemoryMeasured) {
      // The same 64 MiB bound holds for both sizes, so memory that grew with the number of
      // articles would have to fit ten times the load into it.
      EXPECT_LT(m.peakKiB, 64 * 1024) << "peak resident memory in KiB, articles: " << articles;
    }
    // CPU time, so that other test binaries running beside this one do not
    // change the figure much.
    perArticle.push_back(m.cpuSeconds / articles);
    std::printf("%d articles: %.2f s wall, %.2f s CPU, %.1f us CPU per article, peak resident %ld KiB\n", articles,
                m.seconds, m.cpuSeconds, 1e6 * m.cpuSeconds / articles, m.peakKiB);
    // The document is large and no longer needed once its run has been measured.
    std::remove(document.c_str());
  }
  // Allows 20 percent for noise: 100 us per article in the small run permits less than 120 in the
  // large one. Work that scanned all earlier articles for each new one would come out far above
  // that.
  EXPECT_LT(perArticle[1], perArticle[0] * 1.2) << "time per article grew from 10,000 to 100,000 articles";
}

}  // namespace
}  // namespace zorvan::articles
