#include "bmecat/UnloadedValues.h"

namespace zorvan::bmecat {
namespace {

constexpr int kArticleValueNotLoaded = 880;  // SUPPLIER_AID, element, text
constexpr int kGroupValueNotLoaded = 881;    // GROUP_ID, element, text
constexpr int kHeaderValueNotLoaded = 882;   // element, text
constexpr int kArticleValuesCounted = 884;   // element, count
constexpr int kGroupValuesCounted = 885;     // element, count
constexpr int kHeaderValuesCounted = 886;    // element, count

int CountMessage(UnloadedRecord kind) {
  switch (kind) {
    case UnloadedRecord::Article: return kArticleValuesCounted;
    case UnloadedRecord::Group: return kGroupValuesCounted;
    case UnloadedRecord::Header: return kHeaderValuesCounted;
  }
  return kArticleValuesCounted;
}

}  // namespace

int UnloadedValues::CountNext(UnloadedRecord kind, std::string_view element) {
  for (Count& count : counts_) {
    if (count.kind == kind && count.element == element) return ++count.times == 1 ? kWarning : kDetail;
  }
  counts_.push_back(Count{kind, std::string(element), 1});
  return kWarning;
}

void UnloadedValues::Note(UploadLog& log, UnloadedRecord kind, std::string_view record, std::string_view element,
                          std::string_view text) {
  const int level = CountNext(kind, element);
  // Most values of a large document are counted only.
  if (level == kDetail && !log.Accepts(kDetail)) return;
  const std::string name(element);
  switch (kind) {
    case UnloadedRecord::Article:
      log.WriteMessageAbout(element, level, kArticleValueNotLoaded, std::string(record), name, std::string(text));
      break;
    case UnloadedRecord::Group:
      log.WriteMessageAbout(element, level, kGroupValueNotLoaded, std::string(record), name, std::string(text));
      break;
    case UnloadedRecord::Header:
      log.WriteMessageAbout(element, level, kHeaderValueNotLoaded, name, std::string(text));
      break;
  }
}

void UnloadedValues::ReportCounts(UploadLog& log) {
  for (const Count& count : counts_) {
    if (count.times > 1)
      log.WriteMessage(kWarning, CountMessage(count.kind), count.element, static_cast<long>(count.times - 1));
  }
  counts_.clear();
}

}  // namespace zorvan::bmecat
