// Documents that are broken, hostile or odd, each uploaded by the real zorvan
// binary: no crash, no hang, bounded memory, a clear log line (with line and
// column where the parser gives them), the documented exit status, nothing
// committed unless the document is a catalog, nothing read from the file
// system and nothing fetched from a network.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"

namespace zorvan::reliability {
namespace {

using testsupport::TestBackend;
using testsupport::TestServer;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory in quarantine (256 MiB by default), so
// a sanitizer build is only checked for a runaway.
constexpr long kMemoryLimitKiB = 1024 * 1024;
constexpr bool kSanitized = true;
#else
constexpr long kMemoryLimitKiB = 256 * 1024;
constexpr bool kSanitized = false;
#endif
// A secret beside the documents that no document may bring into the log or
// the database.
constexpr const char* kSecret = "SECRET-7f3a9c-NEVER-READ";

// A loopback port that accepts connections and tells whether any came.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
      throw std::runtime_error("cannot listen on loopback");
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { ::close(fd_); }
  int Port() const { return port_; }
  bool Contacted() const {
    const int connection = ::accept(fd_, nullptr, nullptr);
    if (connection < 0) return false;
    ::close(connection);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// What a case's document may use.
struct CaseWorld {
  const TestServer& server;
  std::string secretPath;  // a file holding kSecret
  int port;                // the loopback listener's
};

// Writes (or makes) the document of a case and returns its path.
using MakeDocument = std::function<std::string(const CaseWorld&)>;

enum class Outcome {
  Refused,    // exit 1, nothing committed
  Committed,  // exit 0, the catalog is loaded
  NoCatalog,  // exit 0, but there was nothing to load: the database is as before
  Usage,      // exit 2: the upload file cannot be opened, the usage box is shown and no log written
};

struct BadDocument {
  std::string name;
  MakeDocument make;
  Outcome outcome;
  // A text the log must hold; "@position" stands for an XML error with a line
  // and a column.
  std::string logNeedle;
  bool withoutFileOverride = false;
  // Peak memory the run must stay below, where it is tighter than kMemoryLimitKiB.
  long memoryLimitKiB = 0;
};

const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const char* kPosition = "@position";

CatalogShape SmallShape() {
  CatalogShape shape;
  shape.catalogId = "BAD-1";
  shape.groups = 3;
  shape.articles = 5;
  shape.chattyLog = false;
  return shape;
}

std::string SmallCatalog() { return GenerateCatalog(SmallShape()); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// The small catalog with `text` put in place of the first article's short
// description.
std::string WithDescription(const std::string& text) {
  std::string xml = SmallCatalog();
  const std::string open = "<DESCRIPTION_SHORT>";
  const auto begin = xml.find(open) + open.size();
  const auto end = xml.find("</DESCRIPTION_SHORT>", begin);
  return xml.replace(begin, end - begin, text);
}

// The small catalog with a document type declaration after the XML declaration.
std::string WithDoctype(const std::string& doctype, const std::string& description) {
  std::string xml = WithDescription(description);
  const auto afterDeclaration = xml.find("?>") + 2;
  return xml.insert(afterDeclaration, "\n" + doctype);
}

MakeDocument Text(std::function<std::string(const CaseWorld&)> contents) {
  return [contents](const CaseWorld& world) { return world.server.WriteFile("document.xml", contents(world)); };
}

MakeDocument Fixed(std::string contents) {
  return Text([contents](const CaseWorld&) { return contents; });
}

std::string Truncated(std::size_t numerator) {
  const std::string xml = SmallCatalog();
  // Anywhere before the '>' that closes the root element.
  const std::size_t end = xml.rfind("</BMECAT>") + 8;
  return xml.substr(0, end * numerator / 21);
}

std::string BillionLaughs(const std::string& use) {
  std::string doctype = "<!DOCTYPE BMECAT [\n<!ENTITY lol \"lol\">\n";
  std::string previous = "lol";
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "lol" + std::to_string(i);
    doctype += "<!ENTITY " + name + " \"";
    for (int k = 0; k < 10; ++k) doctype += "&" + previous + ";";
    doctype += "\">\n";
    previous = name;
  }
  doctype += "]>";
  std::string xml = WithDoctype(doctype, use == "text" ? "&lol9;" : "laughs");
  if (use == "attribute") xml.replace(xml.find("<ARTICLE mode=\"new\">"), 20, "<ARTICLE mode=\"&lol9;\">");
  return xml;
}

// An internal entity of 50 kB referenced `uses` times in one stored text:
// 100 MB and 1 GB of text from a document of some 60 and 600 kB.
std::string EntityAmplification(int uses) {
  const std::string doctype = "<!DOCTYPE BMECAT [\n<!ENTITY big \"" + std::string(50000, 'a') + "\">\n]>";
  std::string references;
  references.reserve(static_cast<std::size_t>(uses) * 5);
  for (int i = 0; i < uses; ++i) references += "&big;";
  return WithDoctype(doctype, references);
}

std::string ManyAttributes() {
  std::string attributes;
  for (int i = 0; i < 10000; ++i) attributes += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
  std::string xml = SmallCatalog();
  return xml.replace(xml.find("<ARTICLE mode=\"new\">"), 20, "<ARTICLE mode=\"new\"" + attributes + ">");
}

std::string DeepNesting() {
  std::string nest;
  nest.reserve(100000 * 7);
  for (int i = 0; i < 100000; ++i) nest += "<X>";
  for (int i = 0; i < 100000; ++i) nest += "</X>";
  std::string xml = SmallCatalog();
  const auto at = xml.find("</ARTICLE_DETAILS>");
  return xml.insert(at, nest);
}

// A catalog whose first short description is 100 MB long, written in pieces.
std::string HugeTextNode(const CaseWorld& world) {
  const std::string xml = WithDescription("@@HUGE@@");
  const auto at = xml.find("@@HUGE@@");
  const std::string path = world.server.Folder() + "/huge.xml";
  std::ofstream out(path, std::ios::binary);
  out << xml.substr(0, at) << "Huge ";
  const std::string block(1 << 20, 'h');
  for (int i = 0; i < 100; ++i) out << block;
  out << xml.substr(at + 8);
  return path;
}

std::string BinaryBytes() {
  std::mt19937 random(42);
  std::string bytes(64 * 1024, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// The catalog's sections turned around: the map first, then the articles,
// then the groups, and the header after the transaction element's content.
std::string SectionsInAnUnusualOrder() {
  const std::string xml = SmallCatalog();
  auto cut = [&xml](const std::string& first, const std::string& last) {
    const auto begin = xml.find(first);
    const auto end = xml.rfind(last) + last.size();
    return xml.substr(begin, end - begin);
  };
  const std::string header = cut("<HEADER>", "</HEADER>");
  const std::string groups = cut("<CATALOG_GROUP_SYSTEM>", "</CATALOG_GROUP_SYSTEM>");
  const std::string articles = cut("<ARTICLE mode=", "</ARTICLE>");
  const std::string map = cut("<ARTICLE_TO_CATALOGGROUP_MAP>", "</ARTICLE_TO_CATALOGGROUP_MAP>");
  return std::string(kDeclaration) +
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
         "<T_NEW_CATALOG>\n" +
         map + "\n" + articles + "\n" + groups + "\n</T_NEW_CATALOG>\n" + header + "\n</BMECAT>\n";
}

std::string WithoutHeader() {
  std::string xml = SmallCatalog();
  const auto begin = xml.find("<HEADER>");
  const auto end = xml.find("</HEADER>") + 9;
  return xml.erase(begin, end - begin);
}

std::vector<BadDocument> Cases() {
  std::vector<BadDocument> cases = {
      {"EmptyFile", Fixed(""), Outcome::Refused, kPosition},
      {"Directory",
       [](const CaseWorld& world) {
         const std::string path = world.server.Folder() + "/a-folder.xml";
         std::filesystem::create_directory(path);
         return path;
       },
       Outcome::Usage, ""},
      {"FileWithoutReadPermission",
       [](const CaseWorld& world) {
         const std::string path = world.server.WriteFile("locked.xml", SmallCatalog());
         ::chmod(path.c_str(), 0);
         return path;
       },
       Outcome::Usage, "", true},
      {"BinaryFile", Fixed(BinaryBytes()), Outcome::Refused, kPosition},
      {"InvalidUtf8", Fixed(WithDescription("bad \xC3\x28 byte \xFF\xFE")), Outcome::Refused, kPosition},
      {"DeclaredUtf16ButUtf8",
       Fixed(Replaced(SmallCatalog(), "encoding=\"UTF-8\"", "encoding=\"UTF-16\"")),
       Outcome::Refused, kPosition},
      {"UnknownDeclaredEncoding",
       Fixed(Replaced(SmallCatalog(), "encoding=\"UTF-8\"", "encoding=\"X-NO-SUCH-CHARSET\"")),
       Outcome::Refused, kPosition},
      {"UndeclaredEntity", Fixed(WithDescription("a &undeclared; entity")), Outcome::Refused, kPosition},
      {"TextNodeOf100MB", HugeTextNode, Outcome::Committed, "Text of element DESCRIPTION_SHORT is longer"},
      // Elements the readers do not know are passed over, however deep.
      {"Nested100000Deep", Fixed(DeepNesting()), Outcome::Committed, ""},
      // BMEcat elements have a handful of attributes; a start tag with
      // thousands is refused before the parser spends its time on them.
      {"TenThousandAttributes", Fixed(ManyAttributes()), Outcome::Refused,
       "a start tag has more than 1000 attributes."},
      {"ExternalEntityToALocalFile", Text([](const CaseWorld& world) {
         return WithDoctype("<!DOCTYPE BMECAT [<!ENTITY xxe SYSTEM \"file://" + world.secretPath + "\">]>", "&xxe;");
       }),
       Outcome::Committed, "is not loaded"},
      {"ExternalParameterEntity", Text([](const CaseWorld& world) {
         return WithDoctype("<!DOCTYPE BMECAT [<!ENTITY % pe SYSTEM \"" + world.secretPath + "\"> %pe;]>", "plain");
       }),
       Outcome::Committed, "is not loaded"},
      {"BillionLaughsInText", Fixed(BillionLaughs("text")), Outcome::Refused, kPosition},
      {"BillionLaughsInAttribute", Fixed(BillionLaughs("attribute")), Outcome::Refused, kPosition},
      {"EntityOf50kBUsed2000Times", Fixed(EntityAmplification(2000)), Outcome::Refused,
       "deliver more than 16 MiB of text", false, 128 * 1024},
      {"EntityOf50kBUsed20000Times", Fixed(EntityAmplification(20000)), Outcome::Refused,
       "deliver more than 16 MiB of text", false, 128 * 1024},
      {"DoctypeWithAUrl", Text([](const CaseWorld& world) {
         return WithDoctype(
             "<!DOCTYPE BMECAT SYSTEM \"http://127.0.0.1:" + std::to_string(world.port) + "/bmecat_new_catalog.dtd\">",
             "plain");
       }),
       Outcome::Committed, "is not loaded"},
      {"ParameterEntityWithAUrl", Text([](const CaseWorld& world) {
         return WithDoctype("<!DOCTYPE BMECAT [<!ENTITY % remote SYSTEM \"http://127.0.0.1:" +
                                std::to_string(world.port) + "/remote.dtd\"> %remote;]>",
                            "plain");
       }),
       Outcome::Committed, "is not loaded"},
      {"RootIsNotBmecat",
       Fixed(std::string(kDeclaration) + "<CATALOG><NAME>Not a BMEcat document</NAME><ITEM>1</ITEM></CATALOG>\n"),
       Outcome::Refused, "The document is not a BMEcat catalog: its root element is CATALOG, not BMECAT."},
      {"SectionsInAnUnusualOrder", Fixed(SectionsInAnUnusualOrder()), Outcome::Refused,
       "Article ART-1 cannot be loaded: no catalog header was read before it."},
      {"ArticlesWithoutAHeader", Fixed(WithoutHeader()), Outcome::Refused,
       "Article ART-1 cannot be loaded: no catalog header was read before it."},
  };
  for (int k = 1; k <= 20; ++k) {
    const std::size_t numerator = static_cast<std::size_t>(k);
    cases.push_back({"TruncatedAt" + std::to_string(k) + "Of21", Fixed(Truncated(numerator)), Outcome::Refused,
                     kPosition});
  }
  return cases;
}

const std::vector<BadDocument>& AllCases() {
  static const std::vector<BadDocument> cases = Cases();
  return cases;
}

// Whether the digits at `at` make a number above zero; `at` moves past them.
bool PositiveNumberAt(const std::string& text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at > start && text[start] != '0';
}

// "[ERROR] : XML error at line L, column C (code " with both numbers above zero.
bool HasPositionedError(const std::string& log) {
  const std::string lead = "[ERROR] : XML error at line ";
  for (std::size_t found = log.find(lead); found != std::string::npos; found = log.find(lead, found + 1)) {
    std::size_t at = found + lead.size();
    if (!PositiveNumberAt(log, at) || log.compare(at, 9, ", column ") != 0) continue;
    at += 9;
    if (PositiveNumberAt(log, at) && log.compare(at, 7, " (code ") == 0) return true;
  }
  return false;
}

class BadDocuments : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BadDocuments, EndCleanlyWithTheDocumentedOutcome) {
  const BadDocument& bad = AllCases()[GetParam()];
  TestServer server(TestBackend::Sqlite);
  AddSupplier(server);
  LoopbackListener listener;
  const CaseWorld world{server, server.WriteFile("secret.txt", kSecret), listener.Port()};
  const std::string document = bad.make(world);
  const std::string before = server.Dump();
  const std::string logPath = server.Folder() + "/bad.log";

  BackgroundRun::Options options;
  options.withoutFileOverride = bad.withoutFileOverride;
  BackgroundRun run(ZorvanBinary(), {"/f", document, "/l", logPath, "/lo", "2"}, ZorvanEnvironment(server.ConfigPath()),
                    logPath, options);
  const Ending ending = run.Wait(std::chrono::seconds(120));

  ASSERT_FALSE(ending.timedOut) << "the run hung";
  EXPECT_LT(ending.exitCode, 128) << "the run died by a signal\n" << ending.err;
  EXPECT_LT(ending.peakResidentKiB, kMemoryLimitKiB) << "peak memory " << ending.peakResidentKiB << " KiB";
  if (bad.memoryLimitKiB > 0 && !kSanitized) {
    EXPECT_LT(ending.peakResidentKiB, bad.memoryLimitKiB) << "peak memory " << ending.peakResidentKiB << " KiB";
  }
  std::printf("%s: exit %d, peak memory %ld KiB\n", bad.name.c_str(), ending.exitCode, ending.peakResidentKiB);

  const std::string after = server.Dump();
  switch (bad.outcome) {
    case Outcome::Refused:
      EXPECT_EQ(ending.exitCode, 1) << ending.log;
      EXPECT_TRUE(Contains(ending.out, "; rolled back; ")) << ending.out << ending.log;
      EXPECT_EQ(DumpDifference(before, after), "") << "a refused document left rows behind";
      break;
    case Outcome::Committed:
      EXPECT_EQ(ending.exitCode, 0) << ending.log;
      EXPECT_TRUE(Contains(after, "SUPPLIERCATALOGID=BAD-1|")) << ending.log;
      break;
    case Outcome::NoCatalog:
      EXPECT_EQ(ending.exitCode, 0) << ending.log;
      EXPECT_EQ(DumpDifference(before, after), "") << ending.log;
      break;
    case Outcome::Usage:
      EXPECT_EQ(ending.exitCode, 2) << ending.log;
      EXPECT_TRUE(Contains(ending.err, "Command Line Help")) << ending.err;
      EXPECT_EQ(ending.log, "") << "no log without a readable upload file";
      EXPECT_EQ(DumpDifference(before, after), "");
      break;
  }
  if (bad.logNeedle == kPosition) {
    EXPECT_TRUE(HasPositionedError(ending.log)) << ending.log.substr(0, 4000);
  } else if (!bad.logNeedle.empty()) {
    EXPECT_TRUE(Contains(ending.log, bad.logNeedle)) << ending.log.substr(0, 4000);
  }
  // The log ends as every run's does.
  if (bad.outcome != Outcome::Usage) {
    EXPECT_TRUE(Contains(ending.log, "[INFO] : END")) << ending.log.substr(0, 4000);
  }

  EXPECT_FALSE(Contains(ending.log, kSecret)) << "the document made the program read a local file";
  EXPECT_FALSE(Contains(after, kSecret)) << "the document made the program read a local file";
  EXPECT_FALSE(listener.Contacted()) << "the document made the program fetch a URL";
}

std::string CaseName(const ::testing::TestParamInfo<std::size_t>& info) { return AllCases()[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Table, BadDocuments, ::testing::Range<std::size_t>(0, AllCases().size()), CaseName);

}  // namespace
}  // namespace zorvan::reliability
