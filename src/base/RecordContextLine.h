#pragma once
// The log line that follows a warning or error about a record of the
// document: which record it is (by SUPPLIER_AID and GROUP_ID, the keys the
// database stores it under) and the line of its start tag, so that a
// complaint can be found in the document and grepped for by key.
#include <string>

#include "base/Messages.h"
#include "base/RecordContext.h"

namespace zorvan {

std::string RecordContextLine(const MessageTable& messages, const RecordContext& record);

}  // namespace zorvan
