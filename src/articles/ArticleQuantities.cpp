/*
 * Turns the text of a quantity element into a number field, or logs a warning and leaves the field
 * at 0. Both readers clear the field first, accept blank text as no value, and pass refused text
 * to one shared logging helper.
 */
#include "articles/ArticleQuantities.h"

#include <cmath>
#include <limits>
#include <string>

#include "articles/ArticleNumbers.h"
#include "base/UploadLog.h"
#include "base/Unicode.h"

namespace zorvan::articles {
namespace {

constexpr int kQuantityOutOfRangeMessage = 419;  // article, element, text

// Empty text counts as blank too: the loop then finds nothing to reject.
bool IsBlank(std::string_view text) {
  for (const char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// The text as the log shows it: enough to recognise it.
std::string Shown(std::string_view text) {
  constexpr std::size_t kBytes = 80;
  if (text.size() <= kBytes) return std::string(text);
  return std::string(text.substr(0, PrefixWithinBytes(text, kBytes))) + "...";
}

void Refuse(const QuantityContext& context, int message, std::string_view text) {
  // This message takes article and text only, so the element is not among its arguments.
  if (message == kPriceQuantityMessage)
    context.log.WriteMessageAbout("PRICE_QUANTITY", kWarning, message, context.partNumber, Shown(text));
  else
    context.log.WriteMessageAbout(context.element, kWarning, message, context.partNumber, context.element, Shown(text));
}

}  // namespace

bool TakeWholeQuantity(const QuantityContext& context, std::string_view text, std::int32_t& field,
                       std::int32_t minimum, int message) {
  field = 0;
  if (IsBlank(text)) return true;
  const WholeNumber read = ReadWholeNumber(text);
  // The range is tested before the cast below, since converting an out-of-range floating value to
  // an integer is undefined. With minimum 0, 1.5 fails against its floor 1, and -1 fails the
  // minimum.
  if (read.reading != NumberReading::kNumber || read.value != std::floor(read.value) || read.value < minimum ||
      read.value > std::numeric_limits<std::int32_t>::max()) {
    Refuse(context, message, text);
    return false;
  }
  field = static_cast<std::int32_t>(read.value);
  return true;
}

bool TakeDecimalQuantity(const QuantityContext& context, std::string_view text, double& field) {
  field = 0.0;
  if (IsBlank(text)) return true;
  const WholeNumber read = ReadWholeNumber(text);
  if (read.reading != NumberReading::kNumber) {
    // A number too large to read gets its own message, apart from text that is no number.
    Refuse(context, read.reading == NumberReading::kOutOfRange ? kQuantityOutOfRangeMessage : kQuantityNotANumberMessage,
           text);
    return false;
  }
  field = read.value;
  return true;
}

}  // namespace zorvan::articles
