#pragma once
// Resolves what a BMEcat 2005 document gives by reference, after the names
// have become 1.2's (Reading2005), so that the readers of 1.2 get what a 1.2
// document would give them in place:
// - the header's supplier named by SUPPLIER_IDREF: the PARTY of the header's
//   PARTIES whose PARTY_ID it is (without SUPPLIER_IDREF and SUPPLIER, the
//   first PARTY whose PARTY_ROLE is supplier) reaches the header reader as
//   SUPPLIER, its PARTY_IDs as SUPPLIER_ID (with their `type`) and the NAME
//   of its ADDRESS as SUPPLIER_NAME, at the end of the HEADER;
// - the CLASSIFICATION_SYSTEM: as FEATURE_SYSTEM (ClassificationSystem2005);
// - a FEATURE's template given by FT_IDREF, FREF or FTEMPLATE: as the FNAME
//   of the template (FTEMPLATE's own FT_NAME, else the system's template of
//   that id); a FEATURE's VALUE_IDREF: as the FVALUE the system's
//   ALLOWED_VALUES give that id; the other texts of an FTEMPLATE or FREF
//   follow under their path ("FTEMPLATE/FT_UNIT");
// - a price block's VALID_START_DATE and VALID_END_DATE: as 1.2's DATETIME of
//   type valid_start_date and valid_end_date with the date as its DATE (the
//   part before a time) and the time, if any, as its TIME.
// A reference that names nothing of the document is passed on under its own
// name (SUPPLIER_IDREF, FT_IDREF, VALUE_IDREF), for the reader to name it in
// the log. The texts of every other PARTY (the buyer's, a delivery party's),
// which no column takes, reach the header reader under their path from the
// PARTY ("PARTY/ADDRESS/NAME"), a name it takes nothing of, for it to name
// them in the log. Everything else passes unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bmecat/Attributes.h"
#include "bmecat/ClassificationSystem2005.h"
#include "bmecat/DocumentEvents.h"
#include "bmecat/HeldEvent.h"
#include "bmecat/SectionReader.h"

namespace zorvan::bmecat {

// What an open element outside the resolved parts is to its children.
enum class References2005Kind : std::uint8_t { Other, Header, Transaction, Feature, PriceDetails };

class References2005 final : public DocumentEvents {
 public:
  explicit References2005(DocumentEvents& target) : target_(target), classification_(target) {}

  Result StartElement(std::string_view localName, const Attributes& attributes) override;
  Result EndElement(std::string_view localName) override;
  Result Characters(std::string_view text) override;
  Result Refuse(const DocumentFault& fault) override { return target_.Refuse(fault); }

 private:
  using Kind = References2005Kind;
  // The part being resolved: the element that began it and what is inside.
  enum class Region { None, Classification, Parties, SupplierRef, FeatureName, ValueRef, PriceDate };

  Result StartRegion(Region region, std::string_view name, const Attributes& attributes);
  Result StartInRegion(std::string_view name, const Attributes& attributes);
  Result CharactersInRegion(std::string_view text);
  Result EndInRegion(std::string_view name);
  Result EndRegion();
  // The name a child of a PARTY is recorded under (the top of names_).
  std::string_view PartyName() const;
  Result EndParty();
  // A text no element of the region's 1.2 form takes, by its path from
  // names_[from]; pieces of one text are joined.
  using HeldText = std::pair<std::string, std::string>;
  void HoldText(std::vector<HeldText>& texts, std::size_t from, std::string_view text);
  // Holds the attributes of the innermost element as texts named
  // "path@attribute", so that they are named with the texts beside them.
  void HoldAttributes(std::vector<HeldText>& texts, std::size_t from, const Attributes& attributes);
  // Hands on held texts, each as an element named by its path.
  Result PassHeldTexts(const std::vector<HeldText>& texts);
  Result PassSupplier();
  Result PassUnreferredAllowedValues();
  Result EmitText(std::string_view element, std::string_view text, const Attributes& attributes);

  DocumentEvents& target_;
  ClassificationSystem2005 classification_;
  std::vector<Kind> kinds_;
  Region region_ = Region::None;
  // The open elements of the region, its first element at the bottom.
  std::vector<std::string> names_;

  // The header's supplier.
  bool supplierGiven_ = false;  // a SUPPLIER of its own
  bool supplierRefSeen_ = false;
  std::string supplierRef_;
  Attributes supplierRefAttributes_;
  std::vector<HeldEvent> party_;  // the PARTY being read, as SUPPLIER
  std::vector<std::string> partyIds_;
  bool partyIsSupplier_ = false;
  std::vector<HeldEvent> supplierParty_;
  // The texts of the PARTY being read and of the supplier's, by their path.
  std::vector<HeldText> partyTexts_;
  std::vector<HeldText> supplierPartyTexts_;
  bool textOpen_ = false;  // the last held text's element is still open

  // The type of the DATETIME a price block's date is passed on as.
  Attributes dateType_;
  // A FEATURE's reference, or a price block's date, being read.
  std::string referenceId_;
  std::string inlineName_;
  std::vector<HeldText> featureTexts_;  // an FTEMPLATE's or FREF's other texts
  const Attributes noAttributes_;
};

}  // namespace zorvan::bmecat
