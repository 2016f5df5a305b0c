#include "bmecat/UnloadedValues.h"

#include "bmecat/Reading2005.h"
#include "bmecat/UnloadedAttributes.h"

namespace zorvan::bmecat {
namespace {

constexpr int kArticleValueNotLoaded = 880;      // SUPPLIER_AID, element, text
constexpr int kGroupValueNotLoaded = 881;        // GROUP_ID, element, text
constexpr int kHeaderValueNotLoaded = 882;       // element, text
constexpr int kGroupSystemValueNotLoaded = 883;  // element, text
constexpr int kGroupSystemValuesCounted = 889;   // element, count
// The same of a text in another language than the one taken: element, text,
// language, language taken (and the article's or group's key first).
constexpr int kArticleTextNotChosen = 887;
constexpr int kGroupTextNotChosen = 888;
constexpr int kHeaderTextNotChosen = 891;
constexpr int kGroupSystemTextNotChosen = 892;
constexpr int kFeatureGroupValueNotLoaded = 894;   // FEATURE_GROUP_ID, element, text
constexpr int kFeatureSystemValueNotLoaded = 895;  // element, text
constexpr int kFeatureGroupValuesCounted = 896;    // element, count
constexpr int kFeatureSystemValuesCounted = 897;   // element, count
constexpr int kFeatureGroupTextNotChosen = 898;
constexpr int kFeatureSystemTextNotChosen = 899;
constexpr int kArticleValuesCounted = 884;  // element, count
constexpr int kGroupValuesCounted = 885;    // element, count
constexpr int kHeaderValuesCounted = 886;   // element, count
// An attribute's value: attribute, value, element (the key first).
constexpr int kArticleAttributeNotLoaded = 900;
constexpr int kGroupAttributeNotLoaded = 901;
constexpr int kHeaderAttributeNotLoaded = 902;
constexpr int kGroupSystemAttributeNotLoaded = 903;
constexpr int kFeatureGroupAttributeNotLoaded = 904;
constexpr int kFeatureSystemAttributeNotLoaded = 905;

int CountMessage(UnloadedRecord kind) {
  switch (kind) {
    case UnloadedRecord::Article: return kArticleValuesCounted;
    case UnloadedRecord::Group: return kGroupValuesCounted;
    case UnloadedRecord::Header: return kHeaderValuesCounted;
    case UnloadedRecord::GroupSystem: return kGroupSystemValuesCounted;
    case UnloadedRecord::FeatureGroup: return kFeatureGroupValuesCounted;
    case UnloadedRecord::FeatureSystem: return kFeatureSystemValuesCounted;
  }
  return kArticleValuesCounted;
}

int NotChosenMessage(UnloadedRecord kind) {
  switch (kind) {
    case UnloadedRecord::Article: return kArticleTextNotChosen;
    case UnloadedRecord::Group: return kGroupTextNotChosen;
    case UnloadedRecord::GroupSystem: return kGroupSystemTextNotChosen;
    case UnloadedRecord::Header: return kHeaderTextNotChosen;
    case UnloadedRecord::FeatureGroup: return kFeatureGroupTextNotChosen;
    case UnloadedRecord::FeatureSystem: return kFeatureSystemTextNotChosen;
  }
  return kArticleTextNotChosen;
}

int ValueMessage(UnloadedRecord kind) {
  switch (kind) {
    case UnloadedRecord::Article: return kArticleValueNotLoaded;
    case UnloadedRecord::Group: return kGroupValueNotLoaded;
    case UnloadedRecord::GroupSystem: return kGroupSystemValueNotLoaded;
    case UnloadedRecord::Header: return kHeaderValueNotLoaded;
    case UnloadedRecord::FeatureGroup: return kFeatureGroupValueNotLoaded;
    case UnloadedRecord::FeatureSystem: return kFeatureSystemValueNotLoaded;
  }
  return kArticleValueNotLoaded;
}

int AttributeMessage(UnloadedRecord kind) {
  switch (kind) {
    case UnloadedRecord::Article: return kArticleAttributeNotLoaded;
    case UnloadedRecord::Group: return kGroupAttributeNotLoaded;
    case UnloadedRecord::GroupSystem: return kGroupSystemAttributeNotLoaded;
    case UnloadedRecord::Header: return kHeaderAttributeNotLoaded;
    case UnloadedRecord::FeatureGroup: return kFeatureGroupAttributeNotLoaded;
    case UnloadedRecord::FeatureSystem: return kFeatureSystemAttributeNotLoaded;
  }
  return kArticleAttributeNotLoaded;
}

bool IsKeyed(UnloadedRecord kind) {
  return kind == UnloadedRecord::Article || kind == UnloadedRecord::Group || kind == UnloadedRecord::FeatureGroup;
}

}  // namespace

int UnloadedValues::CountNext(UnloadedRecord kind, std::string_view element) {
  // The records of a document give their values in one order: the entry
  // after the one counted last is most often the next one.
  std::size_t at = next_;
  const auto matches = [&](const Count& count) { return count.kind == kind && count.element == element; };
  if (at >= counts_.size() || !matches(counts_[at])) {
    at = 0;
    while (at < counts_.size() && !matches(counts_[at])) ++at;
    if (at == counts_.size()) counts_.push_back(Count{kind, std::string(element), 0});
  }
  next_ = at + 1;
  return ++counts_[at].times == 1 ? kWarning : kDetail;
}

void UnloadedValues::Note(UploadLog& log, UnloadedRecord kind, std::string_view record, std::string_view element,
                          std::string_view text) {
  const int level = CountNext(kind, element);
  // Most values of a large document are counted only.
  if (level == kDetail && !log.Accepts(kDetail)) return;
  const bool keyed = IsKeyed(kind);
  if (const std::optional<AttributeParts> attribute = SplitAttributeValueName(element)) {
    // The element of a 2005 text in a language not taken, by its own name.
    const std::optional<NotChosenParts> parts = SplitNotChosenName(attribute->element);
    const std::string owner(parts ? parts->element : attribute->element), name(attribute->attribute);
    if (keyed)
      log.WriteMessageAbout(owner, level, AttributeMessage(kind), std::string(record), name, std::string(text), owner);
    else log.WriteMessageAbout(owner, level, AttributeMessage(kind), name, std::string(text), owner);
    return;
  }
  // A 2005 text in a language not taken (a header's LANGUAGE after the one
  // taken has none of its own).
  const std::optional<NotChosenParts> parts = SplitNotChosenName(element);
  if (parts && parts->language != "-") {
    const std::string name(parts->element), language(parts->language), chosen(parts->chosenLanguage);
    if (keyed)
      log.WriteMessageAbout(parts->element, level, NotChosenMessage(kind), std::string(record), name, std::string(text),
                            language, chosen);
    else
      log.WriteMessageAbout(parts->element, level, NotChosenMessage(kind), name, std::string(text), language, chosen);
    return;
  }
  const std::string name(parts ? parts->element : element);
  if (keyed) log.WriteMessageAbout(element, level, ValueMessage(kind), std::string(record), name, std::string(text));
  else log.WriteMessageAbout(element, level, ValueMessage(kind), name, std::string(text));
}

void UnloadedValues::ReportCounts(UploadLog& log) {
  for (const Count& count : counts_) {
    if (count.times < 2) continue;
    // A text in a language not taken is counted as its element and language.
    // An attribute as "the attribute type of DATETIME".
    const std::optional<AttributeParts> attribute = SplitAttributeValueName(count.element);
    const std::optional<NotChosenParts> parts = SplitNotChosenName(attribute ? attribute->element : count.element);
    std::string shown = parts ? std::string(parts->element) + " (" + std::string(parts->language) + ")"
                              : std::string(attribute ? attribute->element : count.element);
    if (attribute) shown = "the attribute " + std::string(attribute->attribute) + " of " + shown;
    log.WriteMessage(kWarning, CountMessage(count.kind), shown, static_cast<long>(count.times - 1));
  }
  counts_.clear();
  next_ = 0;
}

}  // namespace zorvan::bmecat
