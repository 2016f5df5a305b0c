/*
 * Judges a document's outline one start tag at a time and turns a fault into its message text.
 * Refuses holds the state: the verdict on the root, taken at the first tag, then the name and line
 * of the first section or transaction element, against which a later HEADER is measured. The fault
 * it fills consists of views, some of them into the outline's own strings, so DescribeFault has to
 * run while both the outline and the event still exist.
 */
#include "bmecat/DocumentOutline.h"

#include "base/Messages.h"

namespace zorvan::bmecat {
namespace {

constexpr int kNotBmecatMessage = 465;        // root name
constexpr int kOtherVersionMessage = 590;     // version, namespace
constexpr int kForeignNamespaceMessage = 467;  // namespace
constexpr int kVersionConflictMessage = 468;  // version, namespace, namespace's version
constexpr int kHeaderOutOfPlaceMessage = 469;  // line, earlier element, its line
constexpr int kOtherVersionNoNamespaceMessage = 591;  // version

std::string Text(std::string_view view) { return std::string(view); }

}  // namespace

std::string DescribeFault(const DocumentFault& fault, const MessageTable& messages) {
  switch (fault.kind) {
    case FaultKind::RootNotBmecat: return FormatText(messages.Text(kNotBmecatMessage), Text(fault.name));
    case FaultKind::ForeignNamespace:
      return FormatText(messages.Text(kForeignNamespaceMessage), Text(fault.namespaceUri));
    case FaultKind::OtherVersion:
      if (fault.namespaceUri.empty())
        return FormatText(messages.Text(kOtherVersionNoNamespaceMessage), Text(fault.version));
      return FormatText(messages.Text(kOtherVersionMessage), Text(fault.version), Text(fault.namespaceUri));
    case FaultKind::VersionConflict:
      return FormatText(messages.Text(kVersionConflictMessage), Text(fault.version), Text(fault.namespaceUri),
                        Text(fault.otherVersion));
    case FaultKind::HeaderOutOfPlace:
      return FormatText(messages.Text(kHeaderOutOfPlaceMessage), fault.line, Text(fault.name), fault.earlierLine);
  }
  // Reached only with a value outside the enumeration, since each FaultKind returns above.
  return {};
}

bool DocumentOutline::RefusesRoot(std::string_view localName, std::string_view namespaceUri,
                                  const Attributes& attributes, DocumentFault& fault) {
  // The verdict is stored before the fault points into it: version and otherVersion are views of
  // root_'s strings, and Reads2005 asks the same verdict later.
  root_ = JudgeRoot(localName, namespaceUri, attributes.Find("version"));
  fault.name = localName;
  fault.namespaceUri = namespaceUri;
  fault.version = root_.version;
  fault.otherVersion = root_.namespaceVersion;
  switch (root_.kind) {
    case RootKind::Loadable: return false;
    case RootKind::NotBmecat: fault.kind = FaultKind::RootNotBmecat; return true;
    case RootKind::ForeignNamespace: fault.kind = FaultKind::ForeignNamespace; return true;
    case RootKind::OtherVersion: fault.kind = FaultKind::OtherVersion; return true;
    case RootKind::VersionConflict: fault.kind = FaultKind::VersionConflict; return true;
  }
  return false;
}

bool DocumentOutline::Refuses(std::string_view localName, std::string_view namespaceUri, const Attributes& attributes,
                              int line, DocumentFault& fault) {
  if (!rootSeen_) {
    rootSeen_ = true;
    fault.line = line;
    if (RefusesRoot(localName, namespaceUri, attributes, fault)) return true;
  }
  // An admitted root goes on to this test too and leaves here, because BMECAT is not among the
  // names.
  if (!IsSectionOrTransaction(localName)) return false;
  if (firstSection_.empty()) {
    firstSection_ = localName;
    firstSectionLine_ = line;
    return false;
  }
  if (localName != "HEADER") return false;
  fault.kind = FaultKind::HeaderOutOfPlace;
  fault.line = line;
  fault.name = firstSection_;
  fault.earlierLine = firstSectionLine_;
  return true;
}

}  // namespace zorvan::bmecat
