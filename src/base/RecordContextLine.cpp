#include "base/RecordContextLine.h"

namespace zorvan {
namespace {

// Message numbers of the record lines.
constexpr int kArticleRecordLine = 680;      // SUPPLIER_AID, line
constexpr int kArticleWithoutKeyLine = 681;  // line
constexpr int kGroupRecordLine = 682;        // GROUP_ID, line
constexpr int kGroupWithoutKeyLine = 683;    // line
constexpr int kPlacementRecordLine = 684;    // SUPPLIER_AID, GROUP_ID, line
constexpr int kOtherRecordLine = 685;        // element, line

}  // namespace

std::string RecordContextLine(const MessageTable& messages, const RecordContext& record) {
  // The readers name their records by the BMEcat 1.2 element (a 2005
  // document is read through them in these names).
  if (record.element == "ARTICLE") {
    if (record.supplierAid.empty()) return FormatText(messages.Text(kArticleWithoutKeyLine), record.line);
    return FormatText(messages.Text(kArticleRecordLine), record.supplierAid, record.line);
  }
  if (record.element == "CATALOG_STRUCTURE") {
    if (record.groupId.empty()) return FormatText(messages.Text(kGroupWithoutKeyLine), record.line);
    return FormatText(messages.Text(kGroupRecordLine), record.groupId, record.line);
  }
  if (record.element == "ARTICLE_TO_CATALOGGROUP_MAP")
    return FormatText(messages.Text(kPlacementRecordLine), record.supplierAid, record.groupId, record.line);
  return FormatText(messages.Text(kOtherRecordLine), std::string(record.element), record.line);
}

}  // namespace zorvan
