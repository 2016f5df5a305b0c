#pragma once
// The record of the document that a run is reading or writing at the
// moment (an ARTICLE, a CATALOG_STRUCTURE, an ARTICLE_TO_CATALOGGROUP_MAP),
// so that a warning or error about it can name it: by the article's
// SUPPLIER_AID, the group's GROUP_ID and the line of its start tag. And what
// the run's report keeps of each such warning or error.
#include <string>
#include <string_view>

namespace zorvan {

struct RecordContext {
  // The record's element; empty while no record is being read or written.
  std::string_view element;
  std::string supplierAid;
  std::string groupId;
  int line = 0;

  bool Active() const { return !element.empty(); }
};

// One warning or error written while a record context was set.
struct ReportEntry {
  std::string record;       // the record's element
  std::string supplierAid;  // empty when the record has none
  std::string groupId;      // empty when the record has none
  std::string element;      // the element the message is about (the record's when not known)
  std::string text;         // the message as the log writes it
  int message = 0;          // its number; 0 for a text without one
  int level = 0;            // kWarning or kError
  int line = 0;             // the line of the record's start tag
};

}  // namespace zorvan
