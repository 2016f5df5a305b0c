// The attributes of a document, read with libxml2's reader, and whether the
// log names those the loader does not take: a test's own reading,
// independent of the loader's.
#include <libxml/xmlreader.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "audit/AuditText.h"
#include "audit/DocumentAudit.h"

namespace zorvan::audit {
namespace {

// BMEcat 2005's names of the elements that carry attributes, as 1.2 names them.
std::string Name12(const std::string& name) {
  static const std::map<std::string, std::string> kNames{
      {"PRODUCT", "ARTICLE"},
      {"SUPPLIER_PID", "SUPPLIER_AID"},
      {"PRODUCT_PRICE", "ARTICLE_PRICE"},
      {"PRODUCT_PRICE_DETAILS", "ARTICLE_PRICE_DETAILS"},
      {"PRODUCT_REFERENCE", "ARTICLE_REFERENCE"},
      {"PRODUCT_TO_CATALOGGROUP_MAP", "ARTICLE_TO_CATALOGGROUP_MAP"},
  };
  const auto found = kNames.find(name);
  return found == kNames.end() ? name : found->second;
}

// The attributes that carry no value of their own: each chooses how the
// loader reads its element, or points outside the document.
bool CarriesNoData(const std::vector<std::string>& path, const std::string& element, const std::string& attribute,
                   const std::string& value) {
  const auto within = [&](const char* name) {
    for (const std::string& open : path)
      if (open == name) return true;
    return false;
  };
  // A 2005 text's language chooses the text taken; one in another language is named as that.
  if (attribute == "lang") return true;
  // The root's version chooses the vocabulary; a schema's location and the
  // language of the document's texts are no catalog data (the header's
  // LANGUAGE is the catalog's language).
  if (element == "BMECAT" || element == "BMEcat")
    return attribute == "version" || attribute == "xsi:schemaLocation" ||
           attribute == "xsi:noNamespaceSchemaLocation" || attribute == "xml:lang";
  // The 2005 LANGUAGE marked default is the catalog's language.
  if (element == "LANGUAGE" && attribute == "default" && within("HEADER")) return true;
  // What to do with the article; which price of a key is loaded (a second
  // one is named with its type).
  if (element == "ARTICLE" && attribute == "mode") return true;
  if (element == "ARTICLE_PRICE" && attribute == "price_type") return true;
  // Which column a price block's date goes to.
  if (element == "DATETIME" && attribute == "type" && within("ARTICLE_PRICE_DETAILS"))
    return value == "valid_start_date" || value == "valid_end_date";
  // The supplier's identifier of these kinds names the supplier (a 2005
  // PARTY's is the supplier's where the PARTY is).
  if ((element == "SUPPLIER_ID" || element == "PARTY_ID") && attribute == "type" && within("HEADER"))
    return value == "duns" || value == "buyer";
  // A group's place in the tree and a template's kind of values: the node's
  // and the property's kind.
  if (element == "CATALOG_STRUCTURE" && attribute == "type") return true;
  if (element == "FEATURE_TEMPLATE" && attribute == "type") return true;
  // A 2005 identifier of these kinds is read, and named, as 1.2's EAN.
  if (element == "INTERNATIONAL_PID" && attribute == "type") return value == "gtin" || value == "ean";
  return false;
}

class Collector {
 public:
  void Start(const std::string& name, xmlTextReaderPtr reader) {
    path_.push_back(name);
    text_.clear();
    const int line = xmlTextReaderGetParserLineNumber(reader);
    if (name == "T_UPDATE_PRICES") pricesOnly_ = true;
    if (name == "ARTICLE") {
      article_.clear();
      deleted_ = false;
    }
    if (name == "CATALOG_STRUCTURE") group_.clear();
    std::vector<std::pair<std::string, std::string>> attributes;
    while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
      if (xmlTextReaderIsNamespaceDecl(reader) == 1) continue;
      attributes.emplace_back(reinterpret_cast<const char*>(xmlTextReaderConstName(reader)),
                              reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)));
    }
    xmlTextReaderMoveToElement(reader);
    for (const auto& [attribute, value] : attributes) {
      if (name == "ARTICLE" && attribute == "mode" && value == "delete") deleted_ = true;
      // The extension block is stored whole, its attributes with it.
      if (Within("USER_DEFINED_EXTENSIONS") || Trimmed(value).empty()) continue;
      std::vector<std::string> parents(path_.begin(), path_.end() - 1);
      if (CarriesNoData(parents, name, attribute, value)) continue;
      GivenValue given{Place::HeaderOnly, "", "", name + "@" + attribute, "", value, line, ""};
      if (Within("ARTICLE")) {
        given.place = Place::ArticleOnly;
        article_.push_back(given);
      } else if (Within("CATALOG_STRUCTURE")) {
        given.place = Place::GroupOnly;
        group_.push_back(given);
      } else {
        if (Within("CATALOG_GROUP_SYSTEM")) given.place = Place::GroupSystemOnly;
        else if (Within("FEATURE_SYSTEM") || Within("CLASSIFICATION_SYSTEM")) given.place = Place::FeatureSystemOnly;
        else if (!Within("HEADER")) given.place = Place::Placement;
        values.push_back(given);
      }
    }
  }

  void Text(std::string_view text) { text_ += text; }

  void End() {
    const std::string name = path_.back();
    path_.pop_back();
    const std::string text = Trimmed(text_);
    text_.clear();
    if (name == "SUPPLIER_AID" && !path_.empty() && path_.back() == "ARTICLE") aid_ = text;
    if (name == "GROUP_ID" && !path_.empty() && path_.back() == "CATALOG_STRUCTURE") groupId_ = text;
    if (name == "ARTICLE") {
      // A deleted article gives no values (a price update reads it all the same).
      if (!deleted_ || pricesOnly_)
        for (GivenValue& value : article_) values.push_back({value.place, aid_, "", value.element, "", value.text,
                                                             value.line, ""});
      article_.clear();
    }
    if (name == "CATALOG_STRUCTURE") {
      for (GivenValue& value : group_) values.push_back({value.place, groupId_, "", value.element, "", value.text,
                                                         value.line, ""});
      group_.clear();
    }
  }

  std::vector<GivenValue> values;

 private:
  bool Within(const char* name) const {
    for (const std::string& open : path_)
      if (open == name) return true;
    return false;
  }

  std::vector<std::string> path_;
  std::string text_;
  bool pricesOnly_ = false;
  bool deleted_ = false;
  std::string aid_, groupId_;
  std::vector<GivenValue> article_, group_;
};

}  // namespace

std::vector<GivenValue> GivenAttributes(const std::string& path) {
  std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
      xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeTextReader);
  if (!reader) throw std::runtime_error("cannot read " + path);
  Collector collector;
  while (xmlTextReaderRead(reader.get()) == 1) {
    const int type = xmlTextReaderNodeType(reader.get());
    if (type == XML_READER_TYPE_ELEMENT) {
      const std::string name = Name12(reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get())));
      const bool empty = xmlTextReaderIsEmptyElement(reader.get());
      collector.Start(name, reader.get());
      if (empty) collector.End();
    } else if (type == XML_READER_TYPE_END_ELEMENT) {
      collector.End();
    } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
               type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
      collector.Text(reinterpret_cast<const char*>(xmlTextReaderConstValue(reader.get())));
    }
  }
  return collector.values;
}

std::vector<GivenValue> UnnamedAttributes(const std::vector<GivenValue>& attributes, const std::string& byKeyDump,
                                          const std::string& log) {
  // A run that loaded nothing answers for every value with its error.
  const bool loaded = byKeyDump.rfind("CATALOG|", 0) == 0 || byKeyDump.find("\nCATALOG|") != std::string::npos;
  if (!loaded && log.find("[ERROR]") != std::string::npos) return {};
  const std::vector<std::string> complaints = Complaints(log);
  std::vector<GivenValue> unnamed;
  for (const GivenValue& given : attributes) {
    const std::size_t at = given.element.find('@');
    const std::string element = given.element.substr(0, at), attribute = given.element.substr(at + 1);
    // The supplier's 2005 PARTY_ID is named as 1.2's SUPPLIER_ID.
    const std::string alias = element == "PARTY_ID" ? "SUPPLIER_ID" : element;
    bool named = false;
    for (const std::string& complaint : complaints) {
      if (!given.record.empty() && !HoldsWord(complaint, given.record)) continue;
      if ((HoldsWord(complaint, element) || HoldsWord(complaint, alias)) && HoldsWord(complaint, attribute) &&
          complaint.find("'" + given.text + "'") != std::string::npos) {
        named = true;
        break;
      }
    }
    if (!named) unnamed.push_back(given);
  }
  return unnamed;
}

}  // namespace zorvan::audit
