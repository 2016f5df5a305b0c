#pragma once
// The values a document gives that no column of the catalog takes (an
// article's DESCRIPTION_LONG, NO_CU_PER_OU or KEYWORD, a group's MIME, the
// header's GENERATOR_INFO). None goes without a line naming its record, its
// element and its text: the first of each element as a warning, every later
// one as detail information (log option 2), and at the document's end one
// warning per element with the number of those later ones. So a catalog of
// 100,000 articles with a KEYWORD each writes two warnings at the default
// log option, not 100,000.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/UploadLog.h"

namespace zorvan::bmecat {

// The kind of record a value not loaded belongs to.
enum class UnloadedRecord : int { Article, Group, GroupSystem, Header, FeatureGroup, FeatureSystem };

class UnloadedValues {
 public:
  // Counts one more value of `element` in records of `kind` and returns the
  // level its line is written at: kWarning for the first, kDetail after.
  int CountNext(UnloadedRecord kind, std::string_view element);

  // Counts the value and writes the line that names it: `record` is the
  // record's key (SUPPLIER_AID, GROUP_ID; unused for the header), `text`
  // the element's trimmed text.
  void Note(UploadLog& log, UnloadedRecord kind, std::string_view record, std::string_view element,
            std::string_view text);

  // Counts the value and writes message `id` with `args` about it: as a
  // warning for the first of the element, as detail information after.
  template <typename... Args>
  void NoteAs(UploadLog& log, UnloadedRecord kind, std::string_view element, int id, const Args&... args) {
    const int level = LevelToWrite(log, kind, element);
    if (level >= 0) log.WriteMessageAbout(element, level, id, args...);
  }
  // Counts the value and returns the level its line is to be written at, or
  // -1 when the log does not take it (for values that are costly to format).
  int LevelToWrite(const UploadLog& log, UnloadedRecord kind, std::string_view element) {
    const int level = CountNext(kind, element);
    return level == kWarning || log.Accepts(kDetail) ? level : -1;
  }

  // One warning per element given more than once, with the number of values
  // after the first; the counts start again.
  void ReportCounts(UploadLog& log);

 private:
  struct Count {
    UnloadedRecord kind;
    std::string element;
    std::int64_t times = 0;
  };
  // In the order first seen; a document has a few dozen such elements at
  // most, so a look along the list is cheaper than a hash.
  std::vector<Count> counts_;
  std::size_t next_ = 0;  // where the next look starts
};

}  // namespace zorvan::bmecat
