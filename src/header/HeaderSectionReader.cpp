/*
 * Turns the start, text and end events of the header section into calls on the CatalogHeader held
 * in the store. A start event creates that header if none exists and records the current element,
 * which later text events use to choose the field. While a USER_DEFINED_EXTENSIONS block is open,
 * its events go to the extension collector instead. The end of HEADER makes the store save what
 * was collected, so the fields must be filled before then.
 */
#include "header/HeaderSectionReader.h"

#include <iterator>

#include "bmecat/UnloadedAttributes.h"
#include "header/CatalogHeader.h"

namespace zorvan::header {
namespace {

constexpr int kRepeatedElementNotLoaded = 911;  // element, text, element

// The bit of an element whose text fills one column of the catalog, or 0.
unsigned OnceBit(std::string_view element) {
  // The position in this list is the bit number: LANGUAGE gives 1, CATALOG_ID 2, CATALOG_VERSION
  // 4, SUPPLIER_NAME 32.
  static constexpr std::string_view kOnce[] = {"LANGUAGE", "CATALOG_ID",   "CATALOG_VERSION",
                                               "CATALOG_NAME", "CURRENCY", "SUPPLIER_NAME"};
  for (unsigned i = 0; i < std::size(kOnce); ++i)
    if (element == kOnce[i]) return 1u << i;
  return 0;
}

}  // namespace

// Looked up anew for each event, so no pointer into the header is kept between events.
BoundedText* HeaderSectionReader::ExtensionField() {
  CatalogHeader* header = GetCatalogHeader(context_.store);
  return header != nullptr ? &header->userDefinedExtensionText() : nullptr;
}

Result HeaderSectionReader::OnEvent(std::string_view text, const bmecat::Attributes* attributes,
                                    bmecat::EventKind kind) {
  auto& dispatch = context_.dispatch;
  switch (kind) {
    case bmecat::EventKind::StartElement: {
      if (context_.store.GetHeader() == nullptr) {
        const Result created = context_.store.CreateSectionObjects(bmecat::kHeaderKind);
        if (Failed(created)) return created;
      }
      // Inside() also catches elements nested in the block, whatever their names, so a NAME or
      // MIME_SOURCE there cannot reach a header field.
      if (extension_.Inside() || text == bmecat::kExtensionsElement) {
        extension_.Start(text, attributes, ExtensionField(), context_.log);
        dispatch.currentElement.reset();
        dispatch.attributeTable.clear();
        break;
      }
      dispatch.currentElement = std::string(text);
      dispatch.attributeTable.clear();
      // A second one would run on from the first in its column.
      {
        // The test comes before the bit is set, or the first occurrence would count as repeated. A
        // second CATALOG_ID finds bit 2 set, and its text is then logged instead of appended.
        // Elements outside the list give 0 and may recur.
        const unsigned once = OnceBit(text);
        repeated_ = (givenOnce_ & once) != 0;
        givenOnce_ |= once;
      }
      // Only the supplier's identifier is told apart by an attribute.
      if (text == "SUPPLIER_ID" && attributes != nullptr)
        for (const auto& [name, value] : attributes->Items()) dispatch.attributeTable.emplace(name, value);
      if (CatalogHeader* header = GetCatalogHeader(context_.store); header != nullptr && attributes != nullptr)
        bmecat::ForEachUnreadAttribute(bmecat::UnloadedRecord::Header, text, *attributes,
                                       [header](const std::string& name, const std::string& value) {
                                         header->NoteUnloaded(name, value);
                                       });
      break;
    }
    case bmecat::EventKind::Characters: {
      if (extension_.Inside()) {
        extension_.Text(text, ExtensionField(), context_.log);
        break;
      }
      CatalogHeader* header = GetCatalogHeader(context_.store);
      if (header != nullptr && dispatch.currentElement && repeated_) {
        context_.values.unloadedValues.NoteAs(context_.log, bmecat::UnloadedRecord::Header, *dispatch.currentElement,
                                              kRepeatedElementNotLoaded, *dispatch.currentElement, std::string(text),
                                              *dispatch.currentElement);
        break;
      }
      if (header != nullptr && dispatch.currentElement)
        header->SetValue(*dispatch.currentElement, text, dispatch.attributeTable);
      break;
    }
    case bmecat::EventKind::EndElement:
      // Text after an end tag never belongs to the enclosing element.
      dispatch.currentElement.reset();
      // Must precede the name checks below, so that end tags within the block close neither the
      // image source nor the header.
      if (extension_.Inside()) {
        extension_.End(text, ExtensionField(), context_.log);
        break;
      }
      if (text == "MIME_SOURCE") {
        if (CatalogHeader* header = GetCatalogHeader(context_.store)) header->EndMimeSource();
      }
      if (text == "HEADER") context_.store.SaveAll();
      break;
  }
  return S_OK;
}

}  // namespace zorvan::header
