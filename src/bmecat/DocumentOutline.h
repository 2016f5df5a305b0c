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

// The elements a HEADER must come before: itself (one per document), the
// sections and the transaction elements, in 1.2's names and 2005's. Asked at
// every start tag: the length picks the one candidate.
inline bool IsSectionOrTransaction(std::string_view name) {
  switch (name.size()) {
    case 6: return name == "HEADER";
    case 7: return name == "ARTICLE" || name == "PRODUCT";
    case 13: return name == "T_NEW_CATALOG";
    case 14: return name == "FEATURE_SYSTEM";
    case 15: return name == "T_UPDATE_PRICES";
    case 17: return name == "T_UPDATE_PRODUCTS";
    case 20: return name == "CATALOG_GROUP_SYSTEM";
    case 21: return name == "CLASSIFICATION_SYSTEM";
    case 27: return name == "ARTICLE_TO_CATALOGGROUP_MAP" || name == "PRODUCT_TO_CATALOGGROUP_MAP";
    default: return false;
  }
}

class DocumentOutline {
 public:
  // Whether a start tag of this name can matter to the outline: the root,
  // the first section and every HEADER. Refuses answers false for any other.
  bool LooksAt(std::string_view localName) const {
    if (!rootSeen_) return true;
    if (firstSection_.empty()) return IsSectionOrTransaction(localName);
    return localName.size() == 6 && localName == "HEADER";
  }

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
