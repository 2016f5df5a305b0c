#include "bmecat/UnloadedValues.h"

namespace zorvan::bmecat {
namespace {

constexpr int kArticleValueNotLoaded = 880;  // SUPPLIER_AID, element, text
constexpr int kGroupValueNotLoaded = 881;    // GROUP_ID, element, text
constexpr int kHeaderValueNotLoaded = 882;   // element, text
constexpr int kGroupSystemValueNotLoaded = 883;  // element, text
constexpr int kGroupSystemValuesCounted = 889;   // element, count
constexpr int kArticleValuesCounted = 884;   // element, count
constexpr int kGroupValuesCounted = 885;     // element, count
constexpr int kHeaderValuesCounted = 886;    // element, count

int CountMessage(UnloadedRecord kind) {
  switch (kind) {
    case UnloadedRecord::Article: return kArticleValuesCounted;
    case UnloadedRecord::Group: return kGroupValuesCounted;
    case UnloadedRecord::Header: return kHeaderValuesCounted;
    case UnloadedRecord::GroupSystem: return kGroupSystemValuesCounted;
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

static int ValueMessage(UnloadedRecord kind) {
  switch (kind) {
    case UnloadedRecord::Article: return kArticleValueNotLoaded;
    case UnloadedRecord::Group: return kGroupValueNotLoaded;
    case UnloadedRecord::GroupSystem: return kGroupSystemValueNotLoaded;
    case UnloadedRecord::Header: return kHeaderValueNotLoaded;
  }
  return kArticleValueNotLoaded;
}

void UnloadedValues::Note(UploadLog& log, UnloadedRecord kind, std::string_view record, std::string_view element,
                          std::string_view text) {
  const int level = CountNext(kind, element);
  // Most values of a large document are counted only.
  if (level == kDetail && !log.Accepts(kDetail)) return;
  const std::string name(element);
  if (kind == UnloadedRecord::Article || kind == UnloadedRecord::Group)
    log.WriteMessageAbout(element, level, ValueMessage(kind), std::string(record), name, std::string(text));
  else
    log.WriteMessageAbout(element, level, ValueMessage(kind), name, std::string(text));
}

void UnloadedValues::ReportCounts(UploadLog& log) {
  for (const Count& count : counts_) {
    if (count.times > 1)
      log.WriteMessage(kWarning, CountMessage(count.kind), count.element, static_cast<long>(count.times - 1));
  }
  counts_.clear();
}

}  // namespace zorvan::bmecat
