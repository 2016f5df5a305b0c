#pragma once
// Reads a BMEcat document from a file (or from memory) with libxml2's SAX2
// push parser and hands its events to the dispatcher.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/UploadLog.h"
#include "bmecat/Dispatcher.h"
#include "bmecat/SchemaPlug.h"

namespace zorvan::bmecat {

// Sequential: the parser runs on the calling thread and calls the dispatcher
// itself. ReadAhead: the parser runs on a thread of its own (see ReadAhead.h);
// what the dispatcher and the log see is the same.
enum class ReadMode { Sequential, ReadAhead };

struct ParseProgress {
  // Called at most once per MiB read, and at the end.
  std::function<void(std::uint64_t bytesRead, std::uint64_t totalBytes)> onBytes;
};

// True when the whole document was read. XML errors (not well-formed, file
// not readable) are logged at level 1 with line and column and give false; a
// document stopped by the dispatcher's failure result gives false. A failure
// raised inside a callback stops the parse and is raised again here. With
// dispatcher nullptr the document is read without a handler.
// With `validation` the schema validates the same document in the same
// pass: read ahead, on a thread of its own fed the blocks the read reads (see
// ValidationThread.h); read sequentially, plugged into the parse itself (see
// SchemaPlug.h). Its seenWhole is set at the end.
bool ParseDocument(const std::string& path, Dispatcher* dispatcher, UploadLog& log,
                   const ParseProgress& progress = {}, ReadMode mode = ReadMode::ReadAhead,
                   StreamValidation* validation = nullptr);

// The same for a document held in memory.
bool ParseMemory(std::string_view bytes, Dispatcher* dispatcher, UploadLog& log,
                 ReadMode mode = ReadMode::ReadAhead);

}  // namespace zorvan::bmecat
