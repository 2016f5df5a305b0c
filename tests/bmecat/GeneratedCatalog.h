#pragma once
// Catalogs generated for the tests of the read-ahead parse: articles of one
// size (so that the offset of each is known) full of entity and character
// references, CDATA, comments and processing instructions, with texts put
// across the block borders where the document is fed to the parser, and
// damage or reports put where a test wants them.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvan::bmecat::readtest {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * 1024;
// The size of the blocks the document is fed in, and of the event buffers.
inline constexpr std::size_t kBlock = 256 * kKiB;

// Declares an internal entity and two external ones (refused when used).
inline const std::string kDoctype =
    "<!DOCTYPE BMECAT [\n"
    "<!ENTITY co \"Zorvan &#38;amp; Co\">\n"
    "<!ENTITY part SYSTEM \"missing-part.xml\">\n"
    "<!ENTITY other SYSTEM \"file:///etc/hostname\">\n"
    "]>\n";
inline const std::string kHeader =
    "<BMECAT version=\"1.2\">\n<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>RA</CATALOG_ID></CATALOG>"
    "<SUPPLIER><SUPPLIER_NAME>&co;</SUPPLIER_NAME></SUPPLIER></HEADER>\n";
inline const std::string kUtf8Prolog =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + kDoctype + kHeader + "<T_NEW_CATALOG>\n";
inline const std::string kEpilog = "</T_NEW_CATALOG>\n</BMECAT>\n";

// One article; every article of a catalog has the same size, so that the
// offset of each is known. Entity and character references in attributes
// and texts, CDATA, a comment and a processing instruction.
inline std::string Article(std::size_t index) {
  char number[16];
  std::snprintf(number, sizeof number, "%07zu", index);
  const std::string n(number);
  return "<ARTICLE mode=\"new\" note=\"&co; &#x41;&amp;B &lt;i&gt; #" + n + "\">\n"
         "  <SUPPLIER_AID>A-" + n + "</SUPPLIER_AID>\n"
         "  <ARTICLE_DETAILS><DESCRIPTION_SHORT>Article " + n + " &amp; its &#228; description</DESCRIPTION_SHORT>"
         "<DESCRIPTION_LONG>Made by &co;,<![CDATA[ raw <b>text</b> & more ]]>M\xC3\xBCller\n\t line two"
         "</DESCRIPTION_LONG></ARTICLE_DETAILS><!-- comment " + n + " --><?zorvan-note " + n + "?>\n"
         "  <ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>1.5</PRICE_AMOUNT>"
         "<PRICE_CURRENCY>EUR</PRICE_CURRENCY></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>\n</ARTICLE>\n";
}

// Text put before an article, given its number and the offset where it
// would start; may be empty.
using Insert = std::function<std::string(std::size_t index, std::size_t offset)>;

struct CatalogPlan {
  std::size_t articles = 0;
  std::string prolog = kUtf8Prolog;
  std::string epilog = kEpilog;
  Insert insert;
};

struct Catalog {
  std::string text;
  std::vector<std::size_t> articleOffsets;
};

inline Catalog Generate(const CatalogPlan& plan) {
  Catalog catalog;
  catalog.text = plan.prolog;
  for (std::size_t i = 0; i < plan.articles; ++i) {
    if (plan.insert) catalog.text += plan.insert(i, catalog.text.size());
    catalog.articleOffsets.push_back(catalog.text.size());
    catalog.text += Article(i);
  }
  catalog.text += plan.epilog;
  return catalog;
}

// The number of articles that make a catalog of about `bytes`.
inline std::size_t ArticlesFor(std::size_t bytes) { return bytes / Article(0).size() + 1; }

// A text element placed so that payload[splitAt] falls on byte `border` of
// the document; empty when the element would have to start before `offset`.
inline std::string Straddling(std::size_t offset, std::size_t border, std::string_view payload,
                              std::size_t splitAt) {
  const std::string open = "<DESCRIPTION_LONG>";
  if (border < offset + open.size() + splitAt) return {};
  std::string filler;
  const std::size_t fill = border - offset - open.size() - splitAt;
  while (filler.size() < fill) filler += "filler text ";
  filler.resize(fill);
  return open + filler + std::string(payload) + "</DESCRIPTION_LONG>\n";
}

// Puts payloads[k % size] across the k-th block border of the document.
inline Insert AcrossEveryBorder(std::vector<std::pair<std::string, std::size_t>> payloads) {
  auto next = std::make_shared<std::size_t>(1);
  return [payloads = std::move(payloads), next](std::size_t, std::size_t offset) -> std::string {
    while (*next * kBlock <= offset) ++*next;
    const std::size_t border = *next * kBlock;
    if (border - offset > 2000) return {};
    const auto& [payload, splitAt] = payloads[(*next - 1) % payloads.size()];
    std::string element = Straddling(offset, border, payload, splitAt);
    if (!element.empty()) ++*next;
    return element;
  };
}

// Puts `payload` once across the block border `border`.
inline Insert AtBorder(std::size_t border, std::string payload, std::size_t splitAt) {
  auto placed = std::make_shared<bool>(false);
  return [=](std::size_t, std::size_t offset) -> std::string {
    if (*placed || offset >= border || border - offset > 2000) return {};
    std::string element = Straddling(offset, border, payload, splitAt);
    if (!element.empty()) *placed = true;
    return element;
  };
}

// Puts `text` before the first article at or after each of `offsets`.
inline Insert OnceAt(std::vector<std::pair<std::size_t, std::string>> at) {
  auto done = std::make_shared<std::size_t>(0);
  return [at = std::move(at), done](std::size_t, std::size_t offset) -> std::string {
    std::string text;
    while (*done < at.size() && offset >= at[*done].first) text += at[(*done)++].second;
    return text;
  };
}

}  // namespace zorvan::bmecat::readtest
