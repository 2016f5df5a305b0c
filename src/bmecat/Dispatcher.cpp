#include "bmecat/Dispatcher.h"

#include "base/UploadLog.h"

namespace zorvan::bmecat {

namespace {

constexpr int kCatalogAlreadyUploadedMessage = 125;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::string_view TrimXmlText(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsXmlSpace(text[begin])) ++begin;
  while (end > begin && IsXmlSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

Dispatcher::Dispatcher(RunContext& context, SectionReaders readers) : context_(context), readers_(readers) {}

SectionReader* Dispatcher::ReaderFor(int section) const {
  switch (section) {
    case kHeaderSection: return readers_.header;
    case kFeatureSystemSection: return readers_.features;
    case kCatalogGroupSection: return readers_.groups;
    case kArticleSection: return readers_.articles;
    case kGroupMapSection: return readers_.groupMap;
    default: return nullptr;
  }
}

void Dispatcher::ReleasePendingObjects() {
  CatalogStore& store = context_.store;
  store.ReleaseSectionObjects(store.GetCurrentKind());
}

Result Dispatcher::StartElement(std::string_view localName, const Attributes& attributes) {
  RunValues& values = context_.values;
  if (values.validationRunning) return S_OK;
  int& section = context_.dispatch.section;

  // The transaction elements go to no reader and leave the section as it is.
  if (localName == "T_NEW_CATALOG") {
    values.transactionKind = kNewCatalog;
    if (values.catalogAlreadyUploaded) {
      context_.log.WriteMessage(kError, kCatalogAlreadyUploadedMessage);
      return E_FAIL;
    }
    return S_OK;
  }
  if (localName == "T_UPDATE_PRODUCTS" || localName == "T_UPDATE_PRICES") {
    // An update of a catalog that is already there may commit again.
    values.runSucceeded = true;
    values.transactionKind = localName == "T_UPDATE_PRODUCTS" ? kUpdateProducts : kUpdatePrices;
    return S_OK;
  }

  if (localName == "HEADER") {
    section = kHeaderSection;
  } else if (localName == "FEATURE_SYSTEM") {
    section = kFeatureSystemSection;
    ReleasePendingObjects();
  } else if (localName == "CATALOG_GROUP_SYSTEM") {
    section = kCatalogGroupSection;
    ReleasePendingObjects();
  } else if (localName == "ARTICLE") {
    section = kArticleSection;
    // Consecutive articles keep the store's article record.
    if (context_.store.GetCurrentKind() != kArticleKind) ReleasePendingObjects();
  } else if (localName == "ARTICLE_TO_CATALOGGROUP_MAP") {
    section = kGroupMapSection;
    ReleasePendingObjects();
  }

  if (SectionReader* reader = ReaderFor(section)) reader->OnEvent(localName, &attributes, EventKind::StartElement);
  return S_OK;
}

Result Dispatcher::Characters(std::string_view text) {
  if (context_.values.validationRunning) return S_OK;
  const int section = context_.dispatch.section;
  const std::string_view trimmed = TrimXmlText(text);
  // The header reader never sees empty text; the other readers do.
  if (section == kHeaderSection && trimmed.empty()) return S_OK;
  if (SectionReader* reader = ReaderFor(section)) reader->OnEvent(trimmed, nullptr, EventKind::Characters);
  return S_OK;
}

Result Dispatcher::EndElement(std::string_view localName) {
  if (context_.values.validationRunning) return S_OK;
  const int section = context_.dispatch.section;
  const std::string_view trimmed = TrimXmlText(localName);
  if (!(section == kHeaderSection && trimmed.empty())) {
    if (SectionReader* reader = ReaderFor(section)) reader->OnEvent(trimmed, nullptr, EventKind::EndElement);
  }
  if (trimmed == "BMECAT") ResolveDeferredReferences();
  return S_OK;
}

void Dispatcher::ResolveDeferredReferences() {
  db::Connection* catalog = context_.connections.catalog;
  // Key order; each entry is dropped once handed over, so a failure raised by
  // one leaves only the entries not yet written.
  context_.values.deferredReferences.Drain(
      [catalog](std::int32_t productId, DeferredReference& reference) { reference.Resolve(productId, catalog); });
}

}  // namespace zorvan::bmecat
