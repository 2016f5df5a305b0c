/*
 * Sits in front of target_ and replaces 2005 constructs that refer to something else by the
 * elements they stand for. Outside a region, kinds_ tracks the open elements and events pass
 * through; certain children of known parents open a region, in which names_ holds the path and the
 * content is collected until EndRegion emits the substitute. Feature names and values are looked
 * up in classification_ by id when their region ends, so they find what has been read by then. The
 * supplier waits for the end of HEADER, and allowed values nobody referred to wait for the end of
 * the outermost element.
 */
#include "bmecat/References2005.h"

#include <algorithm>

#include "bmecat/Dispatcher.h"

namespace zorvan::bmecat {
namespace {

// Asked at every start tag: the length picks the one candidate.
References2005Kind KindOf(std::string_view name) {
  using K = References2005Kind;
  // A name added here has to stand under its exact length, as T_NEW_CATALOG does under 13, or it
  // will not be matched.
  switch (name.size()) {
    case 6: return name == "HEADER" ? K::Header : K::Other;
    case 7: return name == "FEATURE" ? K::Feature : K::Other;
    case 13: return name == "T_NEW_CATALOG" ? K::Transaction : K::Other;
    case 15: return name == "T_UPDATE_PRICES" ? K::Transaction : K::Other;
    case 17: return name == "T_UPDATE_PRODUCTS" ? K::Transaction : K::Other;
    case 21: return name == "ARTICLE_PRICE_DETAILS" ? K::PriceDetails : K::Other;
    default: return K::Other;
  }
}

}  // namespace

Result References2005::StartElement(std::string_view localName, const Attributes& attributes) {
  // Inside a region only names_ grows. kinds_ stays as it was, so its last entry is still the
  // region's parent when the region ends.
  if (region_ != Region::None) {
    names_.emplace_back(localName);
    return StartInRegion(localName, attributes);
  }
  const Kind parent = kinds_.empty() ? Kind::Other : kinds_.back();
  switch (parent) {
    case Kind::Header:
      if (localName == "SUPPLIER_IDREF") return StartRegion(Region::SupplierRef, localName, attributes);
      if (localName == "PARTIES") return StartRegion(Region::Parties, localName, attributes);
      // The element itself passes through; PassSupplier needs the flag to avoid giving the reader
      // a second supplier.
      if (localName == "SUPPLIER") supplierGiven_ = true;
      break;
    case Kind::Transaction:
      if (localName == "CLASSIFICATION_SYSTEM") return StartRegion(Region::Classification, localName, attributes);
      break;
    case Kind::Feature:
      if (localName == "FT_IDREF" || localName == "FREF" || localName == "FTEMPLATE")
        return StartRegion(Region::FeatureName, localName, attributes);
      if (localName == "VALUE_IDREF") return StartRegion(Region::ValueRef, localName, attributes);
      break;
    case Kind::PriceDetails:
      if (localName == "VALID_START_DATE" || localName == "VALID_END_DATE")
        return StartRegion(Region::PriceDate, localName, attributes);
      break;
    case Kind::Other:
      break;
  }
  kinds_.push_back(KindOf(localName));
  return target_.StartElement(localName, attributes);
}

Result References2005::EndElement(std::string_view localName) {
  if (region_ != Region::None) return EndInRegion(localName);
  // One entry left means the outermost element is closing, the last place where further elements
  // can still be put inside it.
  if (kinds_.size() == 1) {
    const Result named = PassUnreferredAllowedValues();
    if (Failed(named)) return named;
  }
  if (!kinds_.empty()) {
    // The supplier is emitted before HEADER's end tag is forwarded, so it becomes the last child
    // of HEADER.
    if (kinds_.back() == Kind::Header) {
      const Result passed = PassSupplier();
      if (Failed(passed)) return passed;
    }
    kinds_.pop_back();
  }
  return target_.EndElement(localName);
}

Result References2005::Characters(std::string_view text) {
  if (region_ == Region::None) return target_.Characters(text);
  return CharactersInRegion(text);
}

// Resets what the region collects into. names_ starts with the region's own element, so a size of
// 1 later means that element itself. The cases fall through on purpose: a price date clears the
// buffers of the two cases below it as well.
Result References2005::StartRegion(Region region, std::string_view name, const Attributes& attributes) {
  region_ = region;
  names_.clear();
  names_.emplace_back(name);
  switch (region) {
    // Opened at once, since classification_ works while the content arrives; EndRegion sends the
    // matching end tag.
    case Region::Classification: return target_.StartElement("FEATURE_SYSTEM", noAttributes_);
    case Region::SupplierRef:
      // Stays set for the rest of the document, so that EndParty can tell an IDREF that was given
      // from one that was not.
      supplierRefSeen_ = true;
      supplierRef_.clear();
      supplierRefAttributes_ = attributes;
      return S_OK;
    case Region::PriceDate:
      dateType_.Clear();
      dateType_.Add("type", name == "VALID_START_DATE" ? "valid_start_date" : "valid_end_date");
      [[fallthrough]];
    case Region::FeatureName:
      featureTexts_.clear();
      [[fallthrough]];
    case Region::ValueRef:
      referenceId_.clear();
      inlineName_.clear();
      return S_OK;
    case Region::Parties:
    case Region::None:
      return S_OK;
  }
  return S_OK;
}

// Gives the 1.2 name for the innermost open element of a PARTY. It needs at least two names on the
// path, and both tags of an element must ask while names_ is the same, or they would not match.
std::string_view References2005::PartyName() const {
  const std::size_t depth = names_.size();
  const std::string_view name = names_[depth - 1];
  const std::string_view parent = names_[depth - 2];
  if (depth == 2) return "SUPPLIER";
  if (name == "PARTY_ID" && parent == "PARTY") return "SUPPLIER_ID";
  // Depth 4 is PARTIES, PARTY, ADDRESS, NAME; a NAME nested deeper keeps its own name.
  if (name == "NAME" && parent == "ADDRESS" && depth == 4) return "SUPPLIER_NAME";
  return name;
}

Result References2005::StartInRegion(std::string_view name, const Attributes& attributes) {
  // A start tag ends the current text, so what follows gets an entry of its own in HoldText.
  textOpen_ = false;
  switch (region_) {
    case Region::Classification: return classification_.StartElement(names_, attributes);
    case Region::Parties:
      // Depth 2 is a direct child of PARTIES. Each PARTY starts with empty buffers, while the
      // supplier already found is kept in members of its own.
      if (names_.size() == 2) {
        if (name != "PARTY") return S_OK;
        party_.clear();
        partyIds_.clear();
        partyTexts_.clear();
        partyIsSupplier_ = false;
      } else if (names_[1] != "PARTY") {
        return S_OK;
      }
      // Whether this party is the supplier is known only at its end, so it is recorded twice: as
      // renamed events to replay, and as texts by path in case it is not.
      party_.push_back({EventKind::StartElement, std::string(PartyName()), attributes});
      HoldAttributes(partyTexts_, 1, attributes);
      return S_OK;
    case Region::FeatureName:
      // Named with the article, as the template's other texts are.
      HoldAttributes(featureTexts_, 0, attributes);
      return S_OK;
    default:
      return S_OK;
  }
}

Result References2005::CharactersInRegion(std::string_view text) {
  const std::string_view element = names_.back();
  switch (region_) {
    case Region::Classification:
      return classification_.Characters(names_, text);
    case Region::Parties:
      if (names_.size() < 2 || names_[1] != "PARTY") return S_OK;
      party_.push_back({EventKind::Characters, std::string(text), {}});
      // Text directly in PARTY is left out here, though the event recording above keeps it.
      if (names_.size() > 2) HoldText(partyTexts_, 1, text);
      // Only ids directly under PARTY count; a PARTY_ID deeper inside belongs to something else.
      if (names_.size() == 3 && element == "PARTY_ID") partyIds_.emplace_back(TrimXmlText(text));
      if (names_.size() == 3 && element == "PARTY_ROLE" && TrimXmlText(text) == "supplier") partyIsSupplier_ = true;
      return S_OK;
    case Region::SupplierRef: supplierRef_.append(TrimXmlText(text)); return S_OK;
    case Region::FeatureName:
      // FT_IDREF itself, or the FT_IDREF, FT_ID and FT_NAME of its FREF or
      // FTEMPLATE (not those of the template's FT_DEPENDENCIES).
      // Its other texts (a unit, a description, its dependencies) are
      // handed on under their path for the article reader to name.
      if (names_.size() > 2 || (names_.size() == 2 && element != "FT_IDREF" && element != "FT_ID" && element != "FT_NAME"))
        HoldText(featureTexts_, 0, text);
      else if (element == "FT_IDREF" || element == "FT_ID") referenceId_.append(TrimXmlText(text));
      else if (element == "FT_NAME") inlineName_.append(TrimXmlText(text));
      return S_OK;
    // A value reference and a price date both gather their text in referenceId_; EndRegion tells
    // them apart by the region.
    case Region::ValueRef:
    case Region::PriceDate: referenceId_.append(TrimXmlText(text)); return S_OK;
    case Region::None: return S_OK;
  }
  return S_OK;
}

Result References2005::EndInRegion(std::string_view name) {
  textOpen_ = false;
  // The region's own end tag: EndRegion empties names_ itself, so there is nothing to pop here.
  if (names_.size() == 1) return EndRegion();
  Result result = S_OK;
  if (region_ == Region::Classification) {
    result = classification_.EndElement(name);
  } else if (region_ == Region::Parties && names_[1] == "PARTY") {
    // Recorded before names_ is popped, because PartyName looks at the element being closed.
    party_.push_back({EventKind::EndElement, std::string(PartyName()), {}});
    // The SUPPLIER end event has to be in party_ already, so that a party taken over is a complete
    // element.
    if (names_.size() == 2) result = EndParty();
  }
  names_.pop_back();
  return result;
}

// Decides whether the party just closed is the supplier. Once a SUPPLIER_IDREF has been seen only
// a matching id counts, otherwise the role does; the first match is kept. Texts of a party not
// taken go to target_ now, those of the supplier wait for PassSupplier.
Result References2005::EndParty() {
  const bool named = std::find(partyIds_.begin(), partyIds_.end(), supplierRef_) != partyIds_.end();
  if (supplierParty_.empty() && (supplierRefSeen_ ? named : partyIsSupplier_)) {
    supplierParty_ = std::move(party_);
    supplierPartyTexts_ = std::move(partyTexts_);
  }
  party_.clear();
  const Result result = PassHeldTexts(partyTexts_);
  partyTexts_.clear();
  return result;
}

// Stores a text under its path from level `from` on: PARTIES, PARTY, ADDRESS, CITY with 1 gives
// PARTY/ADDRESS/CITY. Pieces with no tag between them are joined, so "Ber" and "lin" make one
// entry.
void References2005::HoldText(std::vector<HeldText>& texts, std::size_t from, std::string_view text) {
  if (textOpen_ && !texts.empty()) {
    texts.back().second += text;
    return;
  }
  std::string path;
  for (std::size_t i = from; i < names_.size(); ++i) {
    if (!path.empty()) path += '/';
    path += names_[i];
  }
  texts.emplace_back(std::move(path), std::string(text));
  textOpen_ = true;
}

// Stores each attribute as a text under the element's path, such as PARTY/PARTY_ID@type. lang and
// blank values are left out.
void References2005::HoldAttributes(std::vector<HeldText>& texts, std::size_t from, const Attributes& attributes) {
  if (attributes.empty()) return;
  std::string path;
  for (std::size_t i = from; i < names_.size(); ++i) {
    if (!path.empty()) path += '/';
    path += names_[i];
  }
  for (const auto& [attribute, value] : attributes.Items())
    if (attribute != "lang" && !TrimXmlText(value).empty()) texts.emplace_back(path + "@" + attribute, value);
}

// At the document's end, when no feature can refer to them any more: the
// allowed values no feature referred to, as texts of a feature system, for
// the feature system's reader to name.
Result References2005::PassUnreferredAllowedValues() {
  const std::vector<const ClassificationSystem2005::AllowedValue*> unreferred =
      classification_.UnreferredAllowedValues();
  if (unreferred.empty()) return S_OK;
  Result result = target_.StartElement("FEATURE_SYSTEM", noAttributes_);
  // After a failure the loop runs on without emitting, and the first failed result is returned.
  for (const ClassificationSystem2005::AllowedValue* value : unreferred) {
    if (!Failed(result)) result = EmitText("ALLOWED_VALUE/ALLOWED_VALUE_ID", value->id, noAttributes_);
    if (!Failed(result) && !value->name.empty())
      result = EmitText("ALLOWED_VALUE/ALLOWED_VALUE_NAME", value->name, noAttributes_);
  }
  return Failed(result) ? result : target_.EndElement("FEATURE_SYSTEM");
}

// Blank texts are skipped here rather than in HoldText, where a blank piece may still be part of a
// longer text.
Result References2005::PassHeldTexts(const std::vector<HeldText>& texts) {
  for (const auto& [path, text] : texts) {
    const std::string_view trimmed = TrimXmlText(text);
    if (trimmed.empty()) continue;
    const Result result = EmitText(path, trimmed, noAttributes_);
    if (Failed(result)) return result;
  }
  return S_OK;
}

Result References2005::EndRegion() {
  // The state is put back first, so that even after a failure the next event is treated as outside
  // a region.
  const Region region = region_;
  region_ = Region::None;
  names_.clear();
  switch (region) {
    case Region::Classification: {
      const Result result = classification_.End();
      return Failed(result) ? result : target_.EndElement("FEATURE_SYSTEM");
    }
    case Region::FeatureName: {
      // A name written in the feature itself wins over the one looked up by id. If neither exists
      // the bare id is passed on as FT_IDREF, and with no id either only the held texts go out.
      const std::string* name = !inlineName_.empty() ? &inlineName_ : classification_.TemplateName(referenceId_);
      Result result = S_OK;
      if (name != nullptr) result = EmitText("FNAME", *name, noAttributes_);
      else if (!referenceId_.empty()) result = EmitText("FT_IDREF", referenceId_, noAttributes_);
      if (!Failed(result)) result = PassHeldTexts(featureTexts_);
      featureTexts_.clear();
      return result;
    }
    case Region::ValueRef: {
      // An id without a known value is passed on as VALUE_IDREF, so the reader still sees the
      // reference.
      if (const std::string* value = classification_.TakeAllowedValueName(referenceId_))
        return EmitText("FVALUE", *value, noAttributes_);
      return EmitText("VALUE_IDREF", referenceId_, noAttributes_);
    }
    case Region::PriceDate: {
      // 2005 gives a date and time; the price block takes the date, and the
      // time as 1.2's TIME beside it.
      const std::size_t timeAt = referenceId_.find('T');
      const std::string_view date = std::string_view(referenceId_).substr(0, timeAt);
      Result result = target_.StartElement("DATETIME", dateType_);
      if (!Failed(result)) result = EmitText("DATE", date, noAttributes_);
      if (!Failed(result) && timeAt != std::string::npos)
        result = EmitText("TIME", std::string_view(referenceId_).substr(timeAt + 1), noAttributes_);
      if (!Failed(result)) result = target_.EndElement("DATETIME");
      return result;
    }
    // Nothing is emitted yet; PassSupplier uses what these two regions collected.
    case Region::SupplierRef:
    case Region::Parties:
    case Region::None:
      return S_OK;
  }
  return S_OK;
}

// At the end of the HEADER: the supplier's PARTY in SUPPLIER's place, or the
// SUPPLIER_IDREF that names none.
Result References2005::PassSupplier() {
  if (supplierParty_.empty()) {
    // An unresolved reference is reported only when it exists and the header has no SUPPLIER of
    // its own.
    if (!supplierRefSeen_ || supplierGiven_) return S_OK;
    return EmitText("SUPPLIER_IDREF", supplierRef_, supplierRefAttributes_);
  }
  // The header's own SUPPLIER is the supplier: the PARTY is another party.
  if (supplierGiven_) return PassHeldTexts(supplierPartyTexts_);
  // The replay already contains the party's texts, so supplierPartyTexts_ is not sent as well.
  for (const HeldEvent& event : supplierParty_) {
    const Result result = HandOn(event, target_);
    if (Failed(result)) return result;
  }
  return S_OK;
}

// Each step runs only if the one before succeeded, so a start tag is left without its end tag only
// when a failure is returned.
Result References2005::EmitText(std::string_view element, std::string_view text, const Attributes& attributes) {
  Result result = target_.StartElement(element, attributes);
  if (!Failed(result)) result = target_.Characters(text);
  if (!Failed(result)) result = target_.EndElement(element);
  return result;
}

}  // namespace zorvan::bmecat
