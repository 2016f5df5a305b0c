#pragma once
// The reader of the HEADER section: fills the run's CatalogHeader from the
// section's events and has the store save it (the registration) at the end
// of HEADER.
#include "base/BoundedText.h"
#include "bmecat/ExtensionBlock.h"
#include "bmecat/RunContext.h"
#include "bmecat/SectionReader.h"

namespace zorvan::header {

class HeaderSectionReader : public bmecat::SectionReader {
 public:
  explicit HeaderSectionReader(bmecat::RunContext& context) : context_(context) {}

  // Start: makes the header on the first event, records the element (and the
  // attributes of a SUPPLIER_ID). Text: goes to the element last started.
  // A USER_DEFINED_EXTENSIONS block goes whole to the header's extension.
  // End: forgets the element; HEADER saves the header, and a failure of that
  // save is raised on.
  Result OnEvent(std::string_view text, const bmecat::Attributes* attributes, bmecat::EventKind kind) override;

 private:
  // The header's extension field, or nullptr before the header is made.
  BoundedText* ExtensionField();

  bmecat::RunContext context_;
  // The header's USER_DEFINED_EXTENSIONS block while it is read.
  bmecat::ExtensionBlock extension_;
  // The elements the header gives once (CATALOG_ID, CATALOG_NAME...) that it
  // has given, one bit each; and whether the current element is such a one
  // given again.
  unsigned givenOnce_ = 0;
  bool repeated_ = false;
};

}  // namespace zorvan::header
