#include "bmecat/Dispatcher.h"

#include <cstdint>
#include <cstring>

#include "base/UploadLog.h"
#include "bmecat/RepeatedArticles.h"

namespace zorvan::bmecat {

namespace {

constexpr int kCatalogAlreadyUploadedMessage = 125;
constexpr int kPriceUpdateOfNewCatalogMessage = 473;  // catalog id, version, language
constexpr int kProductsInNoGroup = 441;
constexpr int kTransactionAttributeNotLoaded = 908;  // attribute, value, element

// A transaction's attributes (an update's prev_version) are read by no one.
void NoteTransactionAttributes(UploadLog& log, std::string_view element, const Attributes& attributes) {
  for (const auto& [attribute, value] : attributes.Items())
    if (!TrimXmlText(value).empty())
      log.WriteMessage(kWarning, kTransactionAttributeNotLoaded, attribute, value, std::string(element));
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Eight spaces as one word: the indentation of a laid-out document is
// skipped a word at a time.
constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;

std::uint64_t LoadWord(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

std::string_view TrimXmlText(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsXmlSpace(text[begin])) {
    ++begin;
    while (end - begin >= 8 && LoadWord(text.data() + begin) == kEightSpaces) begin += 8;
  }
  while (end > begin && IsXmlSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

namespace {

// The start tags the dispatcher itself acts on.
enum class DispatchElement {
  Other,
  NewCatalog,
  UpdateProducts,
  UpdatePrices,
  Header,
  FeatureSystem,
  CatalogGroupSystem,
  Article,
  GroupMap,
};

// Whether `name` is `literal`: with the length known at compile time the
// comparison is made inline.
template <std::size_t N>
bool Is(std::string_view name, const char (&literal)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

// Asked at every start tag; the length picks the one candidate.
DispatchElement DispatchElementOf(std::string_view name) {
  using E = DispatchElement;
  switch (name.size()) {
    case 6: return Is(name, "HEADER") ? E::Header : E::Other;
    case 7: return Is(name, "ARTICLE") ? E::Article : E::Other;
    case 13: return Is(name, "T_NEW_CATALOG") ? E::NewCatalog : E::Other;
    case 14: return Is(name, "FEATURE_SYSTEM") ? E::FeatureSystem : E::Other;
    case 15: return Is(name, "T_UPDATE_PRICES") ? E::UpdatePrices : E::Other;
    case 17: return Is(name, "T_UPDATE_PRODUCTS") ? E::UpdateProducts : E::Other;
    case 20: return Is(name, "CATALOG_GROUP_SYSTEM") ? E::CatalogGroupSystem : E::Other;
    case 27: return Is(name, "ARTICLE_TO_CATALOGGROUP_MAP") ? E::GroupMap : E::Other;
    default: return E::Other;
  }
}

}  // namespace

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
  afterEndTag_ = false;
  if (values.validationRunning) return S_OK;
  int& section = context_.dispatch.section;

  const DispatchElement dispatched = DispatchElementOf(localName);
  if (!attributes.empty() && (dispatched == DispatchElement::NewCatalog ||
                              dispatched == DispatchElement::UpdateProducts ||
                              dispatched == DispatchElement::UpdatePrices))
    NoteTransactionAttributes(context_.log, localName, attributes);
  switch (dispatched) {
    // The transaction elements go to no reader and leave the section as it is.
    case DispatchElement::NewCatalog:
      values.transactionKind = kNewCatalog;
      if (values.catalogAlreadyUploaded) {
        context_.log.WriteMessage(kError, kCatalogAlreadyUploadedMessage);
        return E_FAIL;
      }
      return S_OK;
    // An update of a catalog that is already there may commit again.
    case DispatchElement::UpdateProducts:
      values.runSucceeded = true;
      values.transactionKind = kUpdateProducts;
      return S_OK;
    case DispatchElement::UpdatePrices:
      values.transactionKind = kUpdatePrices;
      if (values.catalogCreated) {
        // A price update changes the prices of a catalog that is there; the
        // header has just registered this one, so it was never loaded.
        const CatalogIdentity& catalog = *values.catalogCreated;
        values.runSucceeded = false;
        throw DocumentRefused(FormatText(context_.log.Messages().Text(kPriceUpdateOfNewCatalogMessage), catalog.id,
                                         catalog.version, catalog.language));
      }
      values.runSucceeded = true;
      return S_OK;
    case DispatchElement::Header:
      section = kHeaderSection;
      break;
    case DispatchElement::FeatureSystem:
      section = kFeatureSystemSection;
      ReleasePendingObjects();
      break;
    case DispatchElement::CatalogGroupSystem:
      section = kCatalogGroupSection;
      ReleasePendingObjects();
      break;
    case DispatchElement::Article:
      section = kArticleSection;
      // Consecutive articles keep the store's article record.
      if (context_.store.GetCurrentKind() != kArticleKind) ReleasePendingObjects();
      break;
    case DispatchElement::GroupMap:
      section = kGroupMapSection;
      ReleasePendingObjects();
      break;
    case DispatchElement::Other:
      break;
  }

  if (SectionReader* reader = ReaderFor(section)) reader->OnEvent(localName, &attributes, EventKind::StartElement);
  return S_OK;
}

Result Dispatcher::Refuse(const DocumentFault& fault) {
  if (context_.values.validationRunning) return S_OK;
  context_.values.runSucceeded = false;
  throw DocumentRefused(DescribeFault(fault, context_.log.Messages()));
}

Result Dispatcher::Characters(std::string_view text) {
  if (context_.values.validationRunning) return S_OK;
  const int section = context_.dispatch.section;
  const std::string_view trimmed = TrimXmlText(text);
  // The header reader never sees empty text; the other readers do, but not
  // right after an end tag, where it changes nothing.
  if (trimmed.empty() && (section == kHeaderSection || afterEndTag_)) return S_OK;
  if (SectionReader* reader = ReaderFor(section)) reader->OnEvent(trimmed, nullptr, EventKind::Characters);
  return S_OK;
}

Result Dispatcher::EndElement(std::string_view localName) {
  afterEndTag_ = true;
  if (context_.values.validationRunning) return S_OK;
  const int section = context_.dispatch.section;
  // The parser's local names hold no space, tab or newline (XML names
  // cannot): two looks at the ends find that without the trim's call.
  const bool bare = !localName.empty() && !IsXmlSpace(localName.front()) && !IsXmlSpace(localName.back());
  const std::string_view trimmed = bare ? localName : TrimXmlText(localName);
  if (!(section == kHeaderSection && trimmed.empty())) {
    if (SectionReader* reader = ReaderFor(section)) reader->OnEvent(trimmed, nullptr, EventKind::EndElement);
  }
  if (Is(trimmed, "BMECAT")) {
    ResolveDeferredReferences();
    ReportRepeatedArticles(context_.values, context_.connections.catalog, context_.log);
    ReportProductsInNoGroup();
    context_.values.unloadedValues.ReportCounts(context_.log);
  }
  return S_OK;
}

void Dispatcher::ResolveDeferredReferences() {
  db::Connection* catalog = context_.connections.catalog;
  // Key order; each entry is dropped once handed over, so a failure raised by
  // one leaves only the entries not yet written.
  context_.values.deferredReferences.Drain(
      [catalog](std::int32_t productId, DeferredReference& reference) { reference.Resolve(productId, catalog); });
}

void Dispatcher::ReportProductsInNoGroup() {
  UnplacedProducts& products = context_.values.unplacedProducts;
  if (products.empty()) return;
  const std::int64_t count = products.CountInNoGroup(context_.connections.catalog);
  products.Clear();
  if (count > 0) context_.log.WriteMessage(kWarning, kProductsInNoGroup, static_cast<long>(count));
}

}  // namespace zorvan::bmecat
