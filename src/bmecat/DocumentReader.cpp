#include "bmecat/DocumentReader.h"

#include <algorithm>
#include <memory>

#include <libxml/xmlerror.h>

#include "bmecat/ContentHandler.h"
#include "bmecat/XmlParser.h"

namespace zorvan::bmecat {

namespace {

constexpr int kXmlErrorMessage = 240;        // line, column, code, text
constexpr int kFileNotOpenedMessage = 190;   // path, reason
constexpr int kFileNotReadMessage = 203;     // path, reason
constexpr int kEntityRefusedMessage = 243;   // entity URL

// One reading of one document.
class DocumentRead {
 public:
  DocumentRead(Dispatcher* dispatcher, UploadLog& log, const std::string& name) : log_(log) {
    xmlSAXHandler sax = StreamingSaxHandler();
    void* owner = nullptr;
    if (dispatcher != nullptr) {
      handler_ = std::make_unique<CBMECatContentHandler>(*dispatcher);
      CBMECatContentHandler::InstallCallbacks(sax);
      owner = handler_.get();
    } else {
      // Without a handler no element or text reaches anyone.
      SilenceDocumentEvents(sax);
    }
    parser_ = std::make_unique<XmlPushParser>(sax, owner, name);
    if (handler_) handler_->Attach(*parser_);
    parser_->OnError([this](const xmlError& error) { Report(error); });
    parser_->OnRefusedEntity([this](std::string_view url) {
      log_.WriteMessage(kWarning, kEntityRefusedMessage, std::string(url));
    });
  }

  XmlPushParser& Parser() { return *parser_; }

  // Warnings at level 0, errors at level 1, each with its position.
  void Report(const xmlError& error) {
    const int level = error.level == XML_ERR_WARNING ? kWarning : kError;
    log_.WriteMessage(level, kXmlErrorMessage, error.line, error.int2, error.code, ErrorText(error));
  }

  // Raises a failure kept by the handler; otherwise whether the document was
  // read to its end.
  bool Finish() {
    if (handler_) handler_->RethrowFailure();
    return parser_->Valid() && !parser_->Failed();
  }

 private:
  UploadLog& log_;
  std::unique_ptr<CBMECatContentHandler> handler_;
  std::unique_ptr<XmlPushParser> parser_;
};

}  // namespace

bool ParseDocument(const std::string& path, Dispatcher* dispatcher, UploadLog& log, const ParseProgress& progress) {
  DocumentRead read(dispatcher, log, path);
  ScopedXmlErrorSink unattached([&read](const xmlError& error) { read.Report(error); });
  if (!read.Parser().Valid()) {
    log.WriteMessage(kError, kFileNotOpenedMessage, path, std::string("parser cannot be created"));
    return false;
  }
  const FeedResult fed = FeedFile(path, read.Parser(), progress.onBytes);
  switch (fed.outcome) {
    case FeedOutcome::OpenFailed:
      log.WriteMessage(kError, kFileNotOpenedMessage, path, fed.systemError);
      return false;
    case FeedOutcome::ReadFailed:
      log.WriteMessage(kError, kFileNotReadMessage, path, fed.systemError);
      read.Finish();
      return false;
    default: break;
  }
  return read.Finish();
}

bool ParseMemory(std::string_view bytes, Dispatcher* dispatcher, UploadLog& log) {
  DocumentRead read(dispatcher, log, "memory");
  ScopedXmlErrorSink unattached([&read](const xmlError& error) { read.Report(error); });
  if (!read.Parser().Valid()) return false;
  XmlPushParser& parser = read.Parser();
  constexpr std::size_t kBlock = 256 * 1024;
  std::size_t offset = 0;
  do {
    const std::size_t size = std::min(kBlock, bytes.size() - offset);
    const bool last = offset + size == bytes.size();
    parser.Feed(bytes.data() + offset, size, last);
    offset += size;
    if (last) break;
  } while (!parser.Failed());
  return read.Finish();
}

}  // namespace zorvan::bmecat
