// The parts of an article that `--shape rich` writes beyond the benchmark's
// plain shape: more identifiers and texts, price scales in two validity
// periods and three territories (one in CHF), a feature with two values,
// three files, three references and a second placement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CatalogWriter.h"

namespace bench {

// EAN, a second supplier number and a buyer's number, inside ARTICLE_DETAILS
// after the descriptions.
void RichIdentifiers(Writer& w, Random& random, std::string_view id);

// A delivery time, remarks and keywords, inside ARTICLE_DETAILS after the
// manufacturer.
void RichDetails(Writer& w, Random& random);

// Two ARTICLE_PRICE_DETAILS blocks (first and second half of the year), each
// with net_customer prices at the lower bounds 1, 10 and 100 for DE and AT in
// EUR, and one for CH in CHF.
void RichPrices(Writer& w, Random& random, std::uint64_t revision);

// A picture, a thumbnail and a data sheet.
void RichMime(Writer& w, std::string_view id);

// One ARTICLE_REFERENCE per target, of the types accessories, similar and
// sparepart in turn.
void RichReferences(Writer& w, const std::vector<std::string>& targets);

}  // namespace bench
