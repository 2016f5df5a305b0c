#pragma once
// The outline of a document as its start tags come: the root element first,
// then one HEADER before every section. What does not fit is a fault that
// refuses the whole document before a record of it is saved: a root that is
// no BMEcat 1.2 catalog, or a HEADER after the first one or after a section
// (its end tag would save the current section's record again, empty).
#include <stdexcept>
#include <string>
#include <string_view>

#include "bmecat/Attributes.h"
#include "bmecat/DocumentRoot.h"

namespace zorvan {
class MessageTable;
}

namespace zorvan::bmecat {

enum class FaultKind : int {
  RootNotBmecat = 1,     // name: the root's name
  ForeignNamespace = 2,  // namespaceUri
  OtherVersion = 3,      // version, namespaceUri
  VersionConflict = 4,   // version, namespaceUri, otherVersion
  HeaderOutOfPlace = 5,  // line, name: the earlier element, earlierLine
};

// A fault of the document's outline; the views live as long as the event
// that brought it.
struct DocumentFault {
  FaultKind kind = FaultKind::RootNotBmecat;
  int line = 0;
  int earlierLine = 0;
  std::string_view name;
  std::string_view namespaceUri;
  std::string_view version;
  std::string_view otherVersion;
};

// The failure that refuses a document: its text says why, in the run's
// language. Raised by the loading reader, it stops the document, and the run
// rolls back.
class DocumentRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a fault in the language of `messages`.
std::string DescribeFault(const DocumentFault& fault, const MessageTable& messages);

class DocumentOutline {
 public:
  // Called at every start tag with the parser's line; true, with `fault`
  // filled, when the document is to be refused here.
  bool Refuses(std::string_view localName, std::string_view namespaceUri, const Attributes& attributes, int line,
               DocumentFault& fault);

  // Whether the root admitted is a BMEcat 2005 one, whose element names are
  // to be translated.
  bool Reads2005() const { return rootSeen_ && root_.kind == RootKind::Loadable && root_.vocabulary == Vocabulary::Bmecat2005; }

 private:
  bool RefusesRoot(std::string_view localName, std::string_view namespaceUri, const Attributes& attributes,
                   DocumentFault& fault);

  bool rootSeen_ = false;
  RootVerdict root_;
  // The first HEADER, section or transaction element, and its line.
  std::string firstSection_;
  int firstSectionLine_ = 0;
};

}  // namespace zorvan::bmecat
