#pragma once
// The dispatcher behind the content handler: it follows the document's
// sections, recognises the transaction elements and hands every start tag,
// end tag and piece of text to the reader of the current section.
#include <string_view>

#include "base/Result.h"
#include "bmecat/Attributes.h"
#include "bmecat/DocumentEvents.h"
#include "bmecat/RunContext.h"
#include "bmecat/SectionReaders.h"

namespace zorvan::bmecat {

// Section codes of DispatchState::section.
enum SectionCode : int {
  kNoSection = 0,
  kHeaderSection = 1,
  kFeatureSystemSection = 5,
  kCatalogGroupSection = 6,
  kArticleSection = 7,
  kGroupMapSection = 8,
};

// Removes leading and trailing newline, tab and space characters (only these).
std::string_view TrimXmlText(std::string_view text);

class Dispatcher final : public DocumentEvents {
 public:
  Dispatcher(RunContext& context, SectionReaders readers);

  // Each returns S_OK, or E_FAIL when the document must stop (message 125).
  // A failure raised by a section reader or a writer passes through unchanged.
  // While validationRunning is set, every call returns S_OK and does nothing.
  Result StartElement(std::string_view localName, const Attributes& attributes) override;
  Result EndElement(std::string_view localName) override;
  Result Characters(std::string_view text) override;
  // Raises DocumentRefused with the fault's text (nothing while
  // validationRunning is set).
  Result Refuse(const DocumentFault& fault) override;
  void ElementLine(int line) override { context_.dispatch.line = line; }
  bool SkipsBlankTextAfterEndTags() const override { return true; }

  RunContext& Context() { return context_; }

 private:
  SectionReader* ReaderFor(int section) const;
  void ReleasePendingObjects();
  void ResolveDeferredReferences();
  // One warning with the number of products the run made and placed in no
  // group of the catalog.
  void ReportProductsInNoGroup();

  RunContext& context_;
  SectionReaders readers_;
  // Whether the last tag was an end tag: every reader has closed its element
  // there, and none takes an empty text outside one.
  bool afterEndTag_ = false;
};

}  // namespace zorvan::bmecat
