#pragma once
// The quantities of an article (DELIVERY_TIME, PRICE_QUANTITY, QUANTITY_MIN,
// QUANTITY_INTERVAL), read from their whole text: a text that is not a
// number in BMEcat's form is never stored as the number it starts with.
#include <cstdint>
#include <string_view>

namespace zorvan {
class UploadLog;
}

namespace zorvan::articles {

// Where the warnings of a refused quantity go and which article they name.
struct QuantityContext {
  UploadLog& log;
  std::string_view partNumber;
  std::string_view element;
};

// A whole number within the 32-bit range ("10", "1.0"): `field` takes it.
// An empty text is no value: `field` becomes 0. Any other text (not a
// number, a fraction, out of range; below `minimum`) leaves 0 in `field`,
// logs message `message` (article, element, text) and returns false.
bool TakeWholeQuantity(const QuantityContext& context, std::string_view text, std::int32_t& field,
                       std::int32_t minimum, int message);

// A decimal number ("1.5"): `field` takes it. An empty text is no value
// (0). Any other text leaves 0 with a warning and returns false.
bool TakeDecimalQuantity(const QuantityContext& context, std::string_view text, double& field);

// The messages of a refused quantity.
inline constexpr int kQuantityNotANumberMessage = 417;  // article, element, text
inline constexpr int kQuantityNotWholeMessage = 418;    // article, element, text
inline constexpr int kPriceQuantityMessage = 420;       // article, text

}  // namespace zorvan::articles
