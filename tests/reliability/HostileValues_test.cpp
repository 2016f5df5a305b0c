// Text fields full of quotes, SQL, printf directives, characters beyond
// ISO 8859-1 and control characters: stored exactly as the document has them,
// written to the log as text (never taken as a format) and one line per
// record, on both backends.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "db/SqlLayer.h"

namespace zorvan::reliability {
namespace {

using testsupport::BackendTest;
using testsupport::TestServer;

// What the document holds (already decoded) for each hostile text; short
// enough for the narrowest column each one goes to.
const std::vector<std::string> kHostile = {
    "O'Brien \"quoted\" ''",
    "'; DROP TABLE PRODUCT;--",
    "%s%n%x%d%% %1$s {} {0}",
    "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE4\xB8\xAD\xE6\x96\x87 \xC3\x9C \xF0\x9F\x99\x82",  // Greek, CJK, Ü, emoji
    "tab\there cr\rlf\nmid \xC2\x85nel",  // TAB, CR, LF and NEL inside the text
};

const char* kSupplier = "Holt's \"Supply\" %s";
const char* kCatalogId = "C'; DROP--%s";
const char* kVersion = "1'%n";

// The text as XML character data: markup characters escaped, CR as a
// reference (a literal CR would be normalised away by the parser).
std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Document() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
      "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>" +
      Xml(kCatalogId) + "</CATALOG_ID><CATALOG_VERSION>" + Xml(kVersion) + "</CATALOG_VERSION><CATALOG_NAME>" +
      Xml(kHostile[1] + " " + kHostile[2]) +
      "</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>\n<SUPPLIER><SUPPLIER_NAME>" + Xml(kSupplier) +
      "</SUPPLIER_NAME></SUPPLIER></HEADER>\n<T_NEW_CATALOG>\n<CATALOG_GROUP_SYSTEM>"
      "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>ROOT</GROUP_ID><GROUP_NAME>Root</GROUP_NAME>"
      "<PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>\n";
  for (std::size_t i = 0; i < kHostile.size(); ++i) {
    const std::string& h = kHostile[i];
    xml += "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>G" + Xml(h) + "</GROUP_ID><GROUP_NAME>" + Xml(h) +
           "</GROUP_NAME><GROUP_DESCRIPTION>Desc " + Xml(h) +
           "</GROUP_DESCRIPTION><PARENT_ID>ROOT</PARENT_ID></CATALOG_STRUCTURE>\n";
  }
  xml += "</CATALOG_GROUP_SYSTEM>\n";
  for (std::size_t i = 0; i < kHostile.size(); ++i) {
    const std::string& h = kHostile[i];
    xml += "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + Xml(h) + "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>D " +
           Xml(h) + "</DESCRIPTION_SHORT><MANUFACTURER_AID>M" + Xml(h) + "</MANUFACTURER_AID><MANUFACTURER_NAME>" +
           Xml(h) +
           "</MANUFACTURER_NAME></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
           "</ARTICLE_ORDER_DETAILS><ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\">"
           "<PRICE_AMOUNT>1</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY></ARTICLE_PRICE>"
           "</ARTICLE_PRICE_DETAILS><MIME_INFO><MIME><MIME_TYPE>image/jpeg</MIME_TYPE><MIME_SOURCE>" +
           Xml(h) + ".jpg</MIME_SOURCE></MIME></MIME_INFO><USER_DEFINED_EXTENSIONS>U " + Xml(h) +
           "</USER_DEFINED_EXTENSIONS></ARTICLE>\n";
  }
  for (std::size_t i = 0; i < kHostile.size(); ++i) {
    const std::string& h = kHostile[i];
    // A placement, one into a group that is not there and one of an article
    // that is not there: the last two are logged with the texts.
    xml += "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>" + Xml(h) + "</ART_ID><CATALOG_GROUP_ID>G" + Xml(h) +
           "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
    xml += "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>" + Xml(h) + "</ART_ID><CATALOG_GROUP_ID>X" + Xml(h) +
           "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
    xml += "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>Z" + Xml(h) + "</ART_ID><CATALOG_GROUP_ID>G" + Xml(h) +
           "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
  }
  xml += "</T_NEW_CATALOG>\n</BMECAT>\n";
  return xml;
}

// The text as the log writes it: ISO 8859-1 (read back as UTF-8), '?' for
// what lies beyond, line ends as spaces.
std::string AsLogged(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead == '\r' || lead == '\n') {
      out += ' ';
    } else if (length == 1 || (length == 2 && lead <= 0xC3)) {
      out += text.substr(i, length);
    } else {
      out += '?';
    }
    i += length;
  }
  return out;
}

// "MM/DD/YYYY hh:mm:ss [LEVEL] : text": the start of a log record.
bool IsRecordLine(const std::string& line) {
  const std::string shape = "00/00/0000 00:00:00 [";
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
  }
  for (const char* level : {"INFO] : ", "WARNING] : ", "ERROR] : "}) {
    if (line.compare(shape.size(), std::string(level).size(), level) == 0) return true;
  }
  return false;
}

std::int64_t Count(db::Connection& connection, const std::string& sql, const std::string& value) {
  const db::ResultSet rows = connection.Query(sql, {value});
  return rows.empty() ? 0 : db::AsInteger(rows.rows.front().front(), 0);
}

class HostileValues : public BackendTest {};

TEST_P(HostileValues, AreStoredVerbatimAndLoggedAsText) {
  TestServer server(GetParam());
  server.AddPartner(kSupplier);
  const std::string document = server.WriteFile("hostile.xml", Document());
  const auto run = server.RunZorvan({"/f", document, "/l", server.LogPath(), "/lo", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.log << run.err;

  auto catalog = server.OpenCatalog();
  // The tables are all there, and each text is in its column as it was sent.
  struct Check {
    const char* sql;
    std::string prefix;
    std::string suffix;
  };
  const std::vector<Check> checks = {
      {"SELECT COUNT(*) FROM PRODUCT WHERE PARTNUMBER = ?", "", ""},
      {"SELECT COUNT(*) FROM PRODUCT WHERE PRODUCTDESCRIPTION = ?", "D ", ""},
      {"SELECT COUNT(*) FROM PRODUCT WHERE MFRPARTNUMBER = ?", "M", ""},
      {"SELECT COUNT(*) FROM PRODUCT WHERE IMAGEFILENAME = ?", "", ".jpg"},
      {"SELECT COUNT(*) FROM PRODUCT WHERE USERDEFINEDEXTENSION = ?", "U ", ""},
      {"SELECT COUNT(*) FROM MANUFACTURER WHERE MANUFACTURERNAME = ?", "", ""},
      {"SELECT COUNT(*) FROM CATALOGNODE WHERE GROUPID = ?", "G", ""},
      {"SELECT COUNT(*) FROM CATALOGNODE WHERE NODENAME = ?", "", ""},
      {"SELECT COUNT(*) FROM CATALOGNODE WHERE NODEDESCRIPTION = ?", "Desc ", ""},
  };
  for (const std::string& hostile : kHostile) {
    for (const Check& check : checks) {
      const std::string value = check.prefix + hostile + check.suffix;
      EXPECT_EQ(Count(*catalog, check.sql, value), 1) << check.sql << " with [" << value << "]";
    }
  }
  EXPECT_EQ(Count(*catalog, "SELECT COUNT(*) FROM CATALOG WHERE SUPPLIERCATALOGID = ?", kCatalogId), 1);
  EXPECT_EQ(Count(*catalog, "SELECT COUNT(*) FROM CATALOG WHERE VERSION = ?", kVersion), 1);
  EXPECT_EQ(Count(*catalog, "SELECT COUNT(*) FROM CATALOG WHERE CATALOGNAME = ?", kHostile[1] + " " + kHostile[2]), 1);
  EXPECT_EQ(Count(*catalog, "SELECT COUNT(*) FROM CATALOG WHERE CATALOGDESCRIPTION = ?", kSupplier), 1);
  EXPECT_EQ(db::AsInteger(catalog->Query("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY").rows.front().front(), 0), 5)
      << "every placement into an existing group is written";

  // Every record of the log is one line that starts with its date and time.
  for (const std::string& line : Lines(run.log)) EXPECT_TRUE(IsRecordLine(line)) << "[" << line << "]";
  // The texts are in it as written, printf directives included.
  for (const std::string& hostile : kHostile) {
    EXPECT_TRUE(Contains(run.log, "group ID X" + AsLogged(hostile) + ". Group ID not available."))
        << AsLogged(hostile) << "\n" << run.log;
    EXPECT_TRUE(Contains(run.log, "partnumber Z" + AsLogged(hostile) + ".")) << AsLogged(hostile) << "\n" << run.log;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileValues, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::reliability
