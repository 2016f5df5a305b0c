// The first look at a document for its first PRICE_CURRENCY: the same safe
// push parser as the reading, with a handler that only follows the element
// names and stops the parser at the end of the first PRICE_CURRENCY that
// holds a text.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "bmecat/DocumentSource.h"
#include "bmecat/XmlParser.h"

namespace zorvan::bmecat {
namespace {

class CurrencyScan {
 public:
  explicit CurrencyScan(const std::string& name) {
    xmlSAXHandler sax = StreamingSaxHandler();
    SilenceDocumentEvents(sax);
    sax.startElementNs = &CurrencyScan::OnStart;
    sax.endElementNs = &CurrencyScan::OnEnd;
    sax.characters = &CurrencyScan::OnText;
    sax.cdataBlock = &CurrencyScan::OnText;
    parser_ = std::make_unique<XmlPushParser>(sax, this, name);
    // The reading proper reports what is wrong with the document.
    parser_->OnError([](const xmlError&) {});
    parser_->OnRefusedEntity([](std::string_view) {});
  }

  XmlPushParser& Parser() { return *parser_; }
  const std::string& Found() const { return found_; }

 private:
  static CurrencyScan* Of(void* context) { return static_cast<CurrencyScan*>(XmlPushParser::OwnerOf(context)); }
  static bool Is(const xmlChar* name, const char* literal) {
    return std::strcmp(reinterpret_cast<const char*>(name), literal) == 0;
  }

  static void OnStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                      const xmlChar**, int, int, const xmlChar**) {
    CurrencyScan* scan = Of(context);
    if (scan == nullptr) return;
    if (Is(localName, "USER_DEFINED_EXTENSIONS")) ++scan->extensionDepth_;
    if (scan->extensionDepth_ == 0 && Is(localName, "PRICE_CURRENCY")) {
      scan->inCurrency_ = true;
      scan->text_.clear();
    }
  }

  static void OnEnd(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*) {
    CurrencyScan* scan = Of(context);
    if (scan == nullptr) return;
    if (Is(localName, "USER_DEFINED_EXTENSIONS") && scan->extensionDepth_ > 0) --scan->extensionDepth_;
    if (!scan->inCurrency_ || !Is(localName, "PRICE_CURRENCY")) return;
    scan->inCurrency_ = false;
    const std::string code = Trimmed(scan->text_);
    if (code.empty()) return;
    scan->found_ = code;
    scan->parser_->Stop();
  }

  static void OnText(void* context, const xmlChar* text, int length) {
    CurrencyScan* scan = Of(context);
    if (scan == nullptr || !scan->inCurrency_ || length <= 0) return;
    // A currency code is a few characters; a long text is kept in part only.
    constexpr std::size_t kLimit = 256;
    const auto size = std::min<std::size_t>(static_cast<std::size_t>(length), kLimit);
    if (scan->text_.size() < kLimit) scan->text_.append(reinterpret_cast<const char*>(text), size);
  }

  // Without the white space the readers take off every text.
  static std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
  }

  std::unique_ptr<XmlPushParser> parser_;
  int extensionDepth_ = 0;
  bool inCurrency_ = false;
  std::string text_;
  std::string found_;
};

}  // namespace

std::string FirstPriceCurrency(const DocumentSource& source) {
  if (source.empty()) return {};
  // libxml2's messages that belong to no parser context stay out of sight.
  ScopedXmlErrorSink quiet([](const xmlError&) {});
  CurrencyScan scan(source.path.empty() ? std::string("document") : source.path);
  if (!scan.Parser().Valid()) return {};
  if (!source.path.empty()) {
    FeedFile(source.path, scan.Parser(), {});
  } else {
    FeedMemory(source.bytes, scan.Parser());
  }
  return scan.Found();
}

}  // namespace zorvan::bmecat
