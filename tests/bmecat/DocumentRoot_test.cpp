// What a root element says a document is: BMEcat 1.2 (also without a version,
// in any of the namespaces real 1.2 documents carry) and the 2005 family
// (2005, 2005.1, 2005.2, in any of their namespaces) are read; any other
// version, a version that its namespace contradicts, a foreign namespace and
// another root are refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bmecat/DocumentRoot.h"

namespace zorvan::bmecat {
namespace {

// One root element and the verdict expected for it. An empty version means that the attribute is
// absent, which differs from an attribute with empty text. The vocabulary defaults to 1.2, so the
// 2005 rows have to name theirs.
struct RootCase {
  const char* name;
  const char* uri;
  std::optional<std::string> version;
  RootKind kind;
  const char* versionFound;
  Vocabulary vocabulary = Vocabulary::Bmecat12;
};

// The rows fix which source wins. The attribute's version is reported without outer spaces, and
// the namespace's only when the attribute is absent: 2005fd alone gives "2005". Within the 2005
// family the two may differ, so 2005.1 with "2005" loads as "2005"; across the families they
// conflict. The root's name is compared with its case, and a host that merely begins like the real
// one is foreign.
const RootCase kRoots[] = {
    {"BMECAT", "", "1.2", RootKind::Loadable, "1.2"},
    {"BMECAT", "", std::nullopt, RootKind::Loadable, ""},
    {"BMECAT", "", " 1.2 ", RootKind::Loadable, "1.2"},
    {"BMECAT", "", "1.2.0", RootKind::Loadable, "1.2.0"},
    {"BMECAT", "http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog", "1.2", RootKind::Loadable, "1.2"},
    {"BMECAT", "http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog", std::nullopt, RootKind::Loadable, "1.2"},
    {"BMECAT", "http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog", "1.2", RootKind::Loadable, "1.2"},
    {"BMECAT", "http://www.bmecat.org/XMLSchema/1.2/bmecat_update_prices", std::nullopt, RootKind::Loadable, "1.2"},
    {"BMECAT", "https://bmecat.org/bmecat_new_catalog", "1.2", RootKind::Loadable, "1.2"},
    {"BMECAT", "", "1.01", RootKind::OtherVersion, "1.01"},
    {"BMECAT", "", "2005", RootKind::Loadable, "2005", Vocabulary::Bmecat2005},
    {"BMECAT", "http://www.bmecat.org/bmecat/2005", "2005", RootKind::Loadable, "2005", Vocabulary::Bmecat2005},
    {"BMECAT", "http://www.bmecat.org/bmecat/2005fd", std::nullopt, RootKind::Loadable, "2005", Vocabulary::Bmecat2005},
    {"BMECAT", "http://www.bmecat.org/bmecat/2005.1", "2005.1", RootKind::Loadable, "2005.1", Vocabulary::Bmecat2005},
    {"BMECAT", "http://www.bmecat.org/bmecat/2005.2", std::nullopt, RootKind::Loadable, "2005.2", Vocabulary::Bmecat2005},
    {"BMECAT", "http://www.bmecat.org/bmecat/2005+onto", "2005", RootKind::Loadable, "2005", Vocabulary::Bmecat2005},
    {"BMECAT", "http://www.bmecat.org/bmecat/2005.1", "2005", RootKind::Loadable, "2005", Vocabulary::Bmecat2005},
    {"BMECAT", "", "2005.0", RootKind::Loadable, "2005.0", Vocabulary::Bmecat2005},
    {"BMECAT", "", "2006", RootKind::OtherVersion, "2006"},
    {"BMECAT", "http://www.bmecat.org/bmecat/2005.3", std::nullopt, RootKind::OtherVersion, "2005.3"},
    {"BMECAT", "http://www.bmecat.org/bmecat/2005.1", "1.2", RootKind::VersionConflict, "1.2"},
    {"BMECAT", "http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog", "2005", RootKind::VersionConflict, "2005"},
    {"BMECAT", "urn:example:catalog", "1.2", RootKind::ForeignNamespace, ""},
    {"BMECAT", "http://www.bmecat.org.example.com/1.2", "1.2", RootKind::ForeignNamespace, ""},
    {"BMEcat", "", "1.2", RootKind::NotBmecat, ""},
    {"CATALOG_DOC", "", std::nullopt, RootKind::NotBmecat, ""},
    {"HEADER", "", std::nullopt, RootKind::NotBmecat, ""},
};

TEST(DocumentRoot, JudgesEveryKindOfRoot) {
  for (const RootCase& c : kRoots) {
    SCOPED_TRACE(std::string(c.name) + " '" + c.uri + "' " + c.version.value_or("(none)"));
    // An absent attribute is passed as a null pointer; otherwise the pointer refers to the string
    // inside the table's row, which outlives the call.
    const RootVerdict verdict = JudgeRoot(c.name, c.uri, c.version ? &*c.version : nullptr);
    EXPECT_EQ(verdict.kind, c.kind);
    // The vocabulary is compared only for documents that will be loaded; in the other rows the
    // field just holds its default.
    if (c.kind == RootKind::Loadable) {
      EXPECT_EQ(verdict.vocabulary, c.vocabulary);
    }
    // For these two kinds the version is not compared, so the empty text in their rows is a filler
    // and not an expectation.
    if (c.kind != RootKind::NotBmecat && c.kind != RootKind::ForeignNamespace) {
      EXPECT_EQ(verdict.version, c.versionFound);
    }
  }
}

TEST(DocumentRoot, NamespaceNamesItsVersion) {
  // Starts as false, so the first EXPECT_TRUE shows that the call set it.
  bool bmecat = false;
  EXPECT_EQ(NamespaceVersion("http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog", bmecat), "1.2");
  EXPECT_TRUE(bmecat);
  EXPECT_EQ(NamespaceVersion("http://www.bmecat.org/bmecat/2005fd", bmecat), "2005");
  // An empty result has two meanings that only the flag separates: here a BMEcat namespace that
  // names no version, further down a foreign one.
  EXPECT_EQ(NamespaceVersion("http://www.bmecat.org/bmecat_new_catalog", bmecat), "");
  EXPECT_TRUE(bmecat);
  EXPECT_EQ(NamespaceVersion("urn:x", bmecat), "");
  // The flag was true before this call, so a foreign namespace has to reset it and not merely
  // leave it alone.
  EXPECT_FALSE(bmecat);
}

}  // namespace
}  // namespace zorvan::bmecat
