// The values of a document that the tables have a place for, read with
// libxml2's reader: a test's own reading, independent of the loader's.
#include <libxml/xmlreader.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "audit/AuditText.h"
#include "audit/DocumentAudit.h"

namespace zorvan::audit {
namespace {

// BMEcat 2005's names of the elements read here, as 1.2 names them.
std::string Name12(const std::string& name) {
  static const std::map<std::string, std::string> kNames{
      {"PRODUCT", "ARTICLE"},
      {"SUPPLIER_PID", "SUPPLIER_AID"},
      {"MANUFACTURER_PID", "MANUFACTURER_AID"},
      {"PRODUCT_FEATURES", "ARTICLE_FEATURES"},
      {"PRODUCT_PRICE", "ARTICLE_PRICE"},
      {"PRODUCT_PRICE_DETAILS", "ARTICLE_PRICE_DETAILS"},
      {"PRODUCT_REFERENCE", "ARTICLE_REFERENCE"},
      {"PROD_ID_TO", "ART_ID_TO"},
      {"PRODUCT_TO_CATALOGGROUP_MAP", "ARTICLE_TO_CATALOGGROUP_MAP"},
      {"PROD_ID", "ART_ID"},
      {"PRODUCT_TO_CATALOGGROUP_MAP_ORDER", "ARTICLE_TO_CATALOGGROUP_MAP_ORDER"},
  };
  const auto found = kNames.find(name);
  return found == kNames.end() ? name : found->second;
}

std::string Attribute(xmlTextReaderPtr reader, const char* name) {
  xmlChar* value = xmlTextReaderGetAttribute(reader, BAD_CAST name);
  if (value == nullptr) return "";
  std::string copied(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return copied;
}

// The open elements and the record being collected.
class Collector {
 public:
  void Start(const std::string& name, xmlTextReaderPtr reader) {
    path_.push_back(name);
    text_.clear();
    line_ = xmlTextReaderGetParserLineNumber(reader);
    language_ = Attribute(reader, "lang");
    if (name == "LANGUAGE" && Within("CATALOG") && (catalogLanguage_.empty() || Attribute(reader, "default") == "true"))
      takeLanguage_ = true;
    if (name == "HEADER" || name == "CATALOG_STRUCTURE" || name == "ARTICLE") image_ = {};
    if (name == "SUPPLIER_ID") supplierIdType_ = Attribute(reader, "type");
    if (name == "T_UPDATE_PRICES") pricesOnly_ = true;
    if (name == "MIME") {
      image_.sourceSeen = false;
    } else if (name == "ARTICLE") {
      article_ = {};
      article_.deleted = Attribute(reader, "mode") == "delete";
    } else if (name == "ARTICLE_PRICE") {
      price_ = {};
      price_.gross = Attribute(reader, "price_type") == "gros_list";
    } else if (name == "DATETIME") {
      dateType_ = Attribute(reader, "type");
    } else if (name == "FEATURE") {
      featureName_.clear();
    } else if (name == "CATALOG_STRUCTURE") {
      group_.clear();
      groupValues_.clear();
    } else if (name == "ARTICLE_TO_CATALOGGROUP_MAP") {
      placement_ = {};
    }
  }

  void Text(std::string_view text) { text_ += text; }

  void End() {
    const std::string name = path_.back();
    const std::string text = Trimmed(text_);
    text_.clear();
    path_.pop_back();
    if (takeLanguage_) catalogLanguage_ = text;
    takeLanguage_ = false;
    // As the loader takes them: the first source of an image type is stored.
    if (name == "MIME_TYPE")
      image_.image = text == "image/jpeg" || text == "image/jpg" || text == "image/gif" || text == "image/png";
    if (name == "HEADER") {
      Append(headerValues_);
    } else if (Within("HEADER")) {
      const auto add = [&](const char* column) {
        headerValues_.push_back({Place::Catalog, "", "", name, column, text, line_, language_});
      };
      if (name == "CATALOG_ID" && Within("CATALOG")) add("SUPPLIERCATALOGID");
      else if (name == "CATALOG_VERSION" && Within("CATALOG")) add("VERSION");
      else if (name == "CATALOG_NAME" && Within("CATALOG")) add("CATALOGNAME");
      else if (!text.empty() && !HeaderTaken(name))
        headerValues_.push_back({Place::HeaderOnly, "", "", name, "", text, line_, language_});
    } else if (Within("CATALOG_STRUCTURE") || name == "CATALOG_STRUCTURE") {
      EndInGroup(name, text);
    } else if (Within("FEATURE_SYSTEM")) {
      static const std::set<std::string> kTaken{"FEATURE_GROUP_ID", "FEATURE_GROUP_NAME", "FT_NAME", "FT_ORDER",
                                                "FT_IDREF"};
      if (!text.empty() && !kTaken.count(name) && !Within("USER_DEFINED_EXTENSIONS"))
        values.push_back({Place::FeatureSystemOnly, "", "", name, "", text, line_, language_});
    } else if (Within("CLASSIFICATION_SYSTEM")) {
      EndInClassification(name, text);
    } else if (Within("CATALOG_GROUP_SYSTEM")) {
      if (!text.empty() && !Within("USER_DEFINED_EXTENSIONS"))
        values.push_back({Place::GroupSystemOnly, "", "", name, "", text, line_, language_});
    } else if (Within("ARTICLE") || name == "ARTICLE") {
      EndInArticle(name, text);
    } else if (Within("ARTICLE_TO_CATALOGGROUP_MAP") || name == "ARTICLE_TO_CATALOGGROUP_MAP") {
      EndInPlacement(name, text);
    }
  }

  // At the document's end: the allowed values no feature referred to.
  void Finish() {
    for (const AllowedValue& value : allowedValues_) {
      if (referredValues_.count(value.id)) continue;
      values.push_back({Place::FeatureSystemOnly, "", "", "ALLOWED_VALUE_ID", "", value.id, value.line, ""});
      if (!value.name.empty())
        values.push_back({Place::FeatureSystemOnly, "", "", "ALLOWED_VALUE_NAME", "", value.name, value.line, ""});
    }
  }

  std::vector<GivenValue> values;

 private:
  struct AllowedValue {
    std::string id, name;
    int line = 0;
  };
  AllowedValue allowedValue_;
  std::vector<AllowedValue> allowedValues_;
  std::set<std::string> referredValues_;
  struct Pending {
    std::string element, column, text;
    int line = 0;
    std::string language;
    Place place = Place::Node;
  };
  // The image of the record being read, as the loader chooses it.
  struct Image {
    bool image = false;        // the MIME_TYPE given last is an image's
    bool taken = false;        // the record's image is chosen
    bool sourceSeen = false;   // the current MIME has given its source
  };
  struct Article {
    bool deleted = false;
    std::string supplierAid;
    double priceQuantity = 1.0;
    std::vector<GivenValue> values;
  };
  struct Price {
    bool gross = false;
    std::string amount;
    int line = 0;
    double tax = 0.0;
    // Its other values (currency, tax, factor, bound, territories).
    std::vector<GivenValue> details;
  };
  struct Placement {
    std::string artId, groupId, order;
    int line = 0, orderLine = 0;
  };

  bool Within(const char* name) const {
    for (const std::string& open : path_)
      if (open == name) return true;
    return false;
  }

  static Place NoPlaceFor(Place place) {
    switch (place) {
      case Place::Catalog: return Place::HeaderOnly;
      case Place::Node: return Place::GroupOnly;
      case Place::Placement: return place;
      default: return Place::ArticleOnly;
    }
  }

  // A record's values; of a text given in several languages the reader takes
  // one (the catalog's language, or else the first one given), the others
  // have no place.
  void Append(std::vector<GivenValue>& record) {
    std::map<std::string, std::string> chosen;
    for (const GivenValue& value : record) {
      if (value.language.empty()) continue;
      auto [language, added] = chosen.emplace(value.element, value.language);
      if (!added && value.language == catalogLanguage_) language->second = value.language;
    }
    for (GivenValue& value : record) {
      const auto language = chosen.find(value.element);
      // One in another language has no place: the log is to name it.
      if (!value.language.empty() && language != chosen.end() && language->second != value.language)
        value.place = NoPlaceFor(value.place);
      values.push_back(std::move(value));
    }
    record.clear();
  }

  void EndInGroup(const std::string& name, const std::string& text) {
    if (name == "GROUP_ID" && path_.back() == "CATALOG_STRUCTURE") group_ = text;
    else if (name == "GROUP_NAME") groupValues_.push_back({name, "NODENAME", text, line_, language_});
    else if (name == "GROUP_DESCRIPTION") groupValues_.push_back({name, "NODEDESCRIPTION", text, line_, language_});
    else if (name == "GROUP_ORDER") groupValues_.push_back({name, "SEQUENCE", text, line_, language_});
    else if (!text.empty() && name != "CATALOG_STRUCTURE" && !GroupTaken(name))
      groupValues_.push_back({name, "", text, line_, language_, Place::GroupOnly});
    if (name != "CATALOG_STRUCTURE" || group_.empty()) return;
    std::vector<GivenValue> group;
    for (const Pending& value : groupValues_)
      group.push_back({value.place, group_, "", value.element, value.column, value.text, value.line, value.language});
    Append(group);
  }

  // A 2005 CLASSIFICATION_SYSTEM, read as 1.2's FEATURE_SYSTEM: its groups'
  // ids and names, its templates' ids, names and orders and its allowed
  // values are taken (or only name what is taken); every other text is to
  // be named, the system's name as 1.2's FEATURE_SYSTEM_NAME.
  void EndInClassification(const std::string& name, const std::string& text) {
    // An allowed value's id and (first) name; those of a value no feature
    // refers to are to be named (Finish).
    const bool ofValue = !path_.empty() && path_.back() == "ALLOWED_VALUE";
    if (ofValue && name == "ALLOWED_VALUE_ID") allowedValue_.id = text, allowedValue_.line = line_;
    if (ofValue && name == "ALLOWED_VALUE_NAME" && allowedValue_.name.empty()) allowedValue_.name = text;
    if (name == "ALLOWED_VALUE") {
      if (!allowedValue_.id.empty()) allowedValues_.push_back(allowedValue_);
      allowedValue_ = {};
    }
    static const std::set<std::string> kTaken{"CLASSIFICATION_GROUP_ID", "CLASSIFICATION_GROUP_NAME", "FT_ID",
                                              "FT_NAME", "ALLOWED_VALUE_ID", "ALLOWED_VALUE_NAME"};
    if (text.empty() || kTaken.count(name) || Within("USER_DEFINED_EXTENSIONS")) return;
    if ((name == "FT_ORDER" || name == "FT_IDREF") && !Within("FT_DEPENDENCIES")) return;
    const std::string element = name == "CLASSIFICATION_SYSTEM_NAME" ? "FEATURE_SYSTEM_NAME" : name;
    values.push_back({Place::FeatureSystemOnly, "", "", element, "", text, line_, language_});
  }

  void EndInArticle(const std::string& name, const std::string& text) {
    Article& a = article_;
    if (name == "VALUE_IDREF") referredValues_.insert(text);
    const auto add = [&](Place place, const std::string& column) {
      a.values.push_back({place, "", "", name, column, text, line_, language_});
    };
    if (name == "SUPPLIER_AID" && path_.back() == "ARTICLE") a.supplierAid = text;
    else if (name == "DESCRIPTION_SHORT") add(Place::Product, "PRODUCTDESCRIPTION");
    else if (name == "MANUFACTURER_AID") add(Place::Product, "MFRPARTNUMBER");
    else if (name == "MANUFACTURER_NAME") add(Place::Product, "MANUFACTURERID");
    else if (name == "ORDER_UNIT") add(Place::Product, "UNITCODE"), add(Place::Product, "UNIT");
    else if (name == "DELIVERY_TIME") add(Place::Product, "DELIVERYLEADTIME");
    else if (name == "QUANTITY_MIN") add(Place::Product, "MINORDERQTY");
    else if (name == "QUANTITY_INTERVAL") add(Place::Product, "MULTIPLEOF");
    else if (name == "PRICE_QUANTITY") {
      a.priceQuantity = std::strtod(text.c_str(), nullptr);
      add(Place::Product, "PRICEQUANTITY");
    } else if (name == "FNAME") {
      featureName_ = text;
      add(Place::FeatureValue, "PROPERTYID");
    } else if (name == "FVALUE") add(Place::FeatureValue, "VALUE");
    else if (name == "ART_ID_TO") add(Place::Reference, "ALTERNATIVEPRODUCT");
    else if (name == "PRICE_AMOUNT") price_.amount = text, price_.line = line_;
    else if ((name == "DATE" || name == "TIME") && path_.back() == "DATETIME" && Within("ARTICLE_PRICE_DETAILS"))
      EndPriceDate(dateType_, name, text);
    else if (name == "VALID_START_DATE" || name == "VALID_END_DATE") {
      // 2005's date and time in one text.
      const std::string type = name == "VALID_START_DATE" ? "valid_start_date" : "valid_end_date";
      const std::size_t timeAt = text.find('T');
      EndPriceDate(type, "DATE", text.substr(0, timeAt));
      if (timeAt != std::string::npos) EndPriceDate(type, "TIME", text.substr(timeAt + 1));
    }
    else if (Within("ARTICLE_PRICE") && EndInPrice(name, text)) {
    } else if (name == "ARTICLE_PRICE") {
      GivenValue price{Place::Price, "", "", "PRICE_AMOUNT", "PRICE", price_.amount, price_.line, ""};
      price.tax = price_.gross ? price_.tax : 0.0;
      a.values.push_back(price);
      for (GivenValue& detail : price_.details) a.values.push_back(std::move(detail));
    } else if (!text.empty() && !Taken(name)) {
      a.values.push_back({Place::ArticleOnly, "", "", name, "", text, line_, language_});
    }
    // A price update loads an article's prices, whatever its mode: its other
    // values are to be named (its PRICE_QUANTITY divides the amounts).
    if (name == "ARTICLE" && pricesOnly_) {
      std::erase_if(a.values, [](const GivenValue& value) { return value.element == "PRICE_QUANTITY"; });
      for (GivenValue& value : a.values)
        if (value.place != Place::Price) value.place = Place::ArticleOnly;
    }
    if (name == "ARTICLE" && (!a.deleted || pricesOnly_)) {
      for (GivenValue& value : a.values) {
        value.record = a.supplierAid;
        value.priceQuantity = a.priceQuantity > 0 ? a.priceQuantity : 1.0;
      }
      Append(a.values);
    }
  }

  // Whether an article's text has a column (or only selects or refers, as
  // a MIME_TYPE or a 2005 VALUE_IDREF does), where it stands.
  bool Taken(const std::string& name) {
    static const std::set<std::string> kAnywhere{
        "SUPPLIER_AID",      "DESCRIPTION_SHORT", "MANUFACTURER_AID", "MANUFACTURER_NAME", "ORDER_UNIT",
        "DELIVERY_TIME",     "QUANTITY_MIN",      "QUANTITY_INTERVAL", "PRICE_QUANTITY",   "FT_IDREF",
        "VALUE_IDREF",       "VALID_START_DATE",  "VALID_END_DATE"};
    static const std::set<std::string> kInPrice{"PRICE_AMOUNT", "PRICE_CURRENCY", "TAX",
                                                "PRICE_FACTOR", "LOWER_BOUND",    "TERRITORY"};
    static const std::set<std::string> kInFeatures{"FNAME", "FVALUE", "REFERENCE_FEATURE_GROUP_NAME",
                                                   "REFERENCE_FEATURE_GROUP_ID"};
    static const std::set<std::string> kInReference{"ART_ID_TO", "CATALOG_ID", "CATALOG_VERSION"};
    if (kAnywhere.count(name) || Within("USER_DEFINED_EXTENSIONS")) return true;
    // A 2005 feature's template: its FT_NAME is the feature's FNAME.
    if ((name == "FT_ID" || name == "FT_NAME") && (Within("FTEMPLATE") || Within("FREF"))) return true;
    if (kInPrice.count(name)) return Within("ARTICLE_PRICE");
    if (kInFeatures.count(name)) return Within("ARTICLE_FEATURES");
    if (kInReference.count(name)) return Within("ARTICLE_REFERENCE");
    if (name == "DATE" || name == "TIME")
      return Within("ARTICLE_PRICE_DETAILS") && (dateType_ == "valid_start_date" || dateType_ == "valid_end_date");
    if (name == "MIME_SOURCE") return FirstImageSource();
    return name == "MIME_TYPE";
  }

  bool HeaderTaken(const std::string& name) {
    static const std::set<std::string> kTaken{"LANGUAGE",      "CATALOG_ID",     "CATALOG_VERSION", "CATALOG_NAME",
                                              "CURRENCY",      "TERRITORY",      "SUPPLIER_NAME",   "SUPPLIER_IDREF",
                                              "MIME_TYPE",     "PARTY_ROLE"};
    if (kTaken.count(name) || Within("USER_DEFINED_EXTENSIONS")) return true;
    if (name == "SUPPLIER_ID") return supplierIdType_ == "duns" || supplierIdType_ == "buyer";
    return name == "MIME_SOURCE" && FirstImageSource();
  }

  bool GroupTaken(const std::string& name) {
    static const std::set<std::string> kTaken{"GROUP_ID", "GROUP_NAME", "GROUP_DESCRIPTION",
                                              "GROUP_ORDER", "PARENT_ID", "MIME_TYPE"};
    if (kTaken.count(name) || Within("USER_DEFINED_EXTENSIONS")) return true;
    return name == "MIME_SOURCE" && FirstImageSource();
  }

  // Whether this MIME_SOURCE is the record's image: the first source of the first image.
  bool FirstImageSource() {
    const bool first = image_.image && !image_.taken && !image_.sourceSeen;
    image_.sourceSeen = true;
    if (first) image_.taken = true;
    return first;
  }

  // A price's own values, each looked for in the price rows of its article.
  bool EndInPrice(const std::string& name, const std::string& text) {
    static const std::map<std::string, std::string> kColumns{
        {"PRICE_CURRENCY", "CURRENCYCODE"}, {"TAX", "PRICETAXPERCENTAGE"}, {"PRICE_FACTOR", "DISCOUNTPERC"},
        {"LOWER_BOUND", "QUANTITYTO"},      {"TERRITORY", "GROUPBY"},
    };
    const auto column = kColumns.find(name);
    if (column == kColumns.end()) return false;
    if (name == "TAX") {
      // A TAX above 1 is a percentage (19 for 0.19).
      price_.tax = std::strtod(text.c_str(), nullptr);
      if (price_.tax > 1.0) price_.tax /= 100.0;
    }
    price_.details.push_back({Place::Price, "", "", name, column->second, text, line_, ""});
    return true;
  }

  // The dates of a price block hold for each of its prices. The date
  // columns have no place for a time: one other than midnight is to be named.
  void EndPriceDate(const std::string& type, const std::string& element, const std::string& text) {
    if (type != "valid_start_date" && type != "valid_end_date") return;
    if (element == "TIME") {
      if (text.find_first_not_of("0:. ") != std::string::npos)
        article_.values.push_back({Place::Price, "", "", element, "TIME", text, line_, ""});
      return;
    }
    const char* column = type == "valid_start_date" ? "PRICEEFFECTIVEDATE" : "PRICEEXPIRYDATE";
    article_.values.push_back({Place::Price, "", "", element, column, text, line_, ""});
  }

  void EndInPlacement(const std::string& name, const std::string& text) {
    Placement& p = placement_;
    if (name == "ART_ID") p.artId = text, p.line = line_;
    else if (name == "CATALOG_GROUP_ID") p.groupId = text;
    else if (name == "ARTICLE_TO_CATALOGGROUP_MAP_ORDER") p.order = text, p.orderLine = line_;
    if (name != "ARTICLE_TO_CATALOGGROUP_MAP") return;
    values.push_back({Place::Placement, p.artId, p.groupId, "CATALOG_GROUP_ID", "", p.groupId, p.line, ""});
    if (!p.order.empty())
      values.push_back({Place::Placement, p.artId, p.groupId, name + "_ORDER", "SEQUENCE", p.order, p.orderLine, ""});
  }

  std::vector<std::string> path_;
  // The header's (default) catalog language, and the current element's lang.
  std::string catalogLanguage_;
  bool takeLanguage_ = false;
  std::string language_;
  std::vector<GivenValue> headerValues_;
  std::string text_;
  int line_ = 0;
  Article article_;
  Price price_;
  std::string featureName_;
  std::string dateType_;
  Image image_;
  std::string supplierIdType_;
  bool pricesOnly_ = false;  // a T_UPDATE_PRICES document
  std::string group_;
  std::vector<Pending> groupValues_;
  Placement placement_;
};

}  // namespace

std::vector<GivenValue> GivenValues(const std::string& path) {
  std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
      xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeTextReader);
  if (!reader) throw std::runtime_error("cannot read " + path);
  Collector collector;
  int status = 0;
  while ((status = xmlTextReaderRead(reader.get())) == 1) {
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
  // A document that is not well-formed gives what was read before the fault.
  if (status == 0) collector.Finish();
  return collector.values;
}

}  // namespace zorvan::audit
