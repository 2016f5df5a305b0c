#pragma once
// What a document's root element says it is: a BMEcat catalog of some
// version, or something else. This is the one place that decides which
// documents the loader reads; every other version is refused before the
// first section is read.
#include <string>
#include <string_view>

namespace zorvan::bmecat {

// The version this program loads.
inline constexpr std::string_view kReadVersion = "1.2";

enum class RootKind {
  Loadable,          // BMEcat 1.2 (or a root that names no version)
  NotBmecat,         // the root element is not BMECAT
  ForeignNamespace,  // BMECAT in a namespace that is not BMEcat's
  OtherVersion,      // a BMEcat version this program does not load
  VersionConflict,   // the version attribute and the namespace disagree
};

struct RootVerdict {
  RootKind kind = RootKind::Loadable;
  // The version the document says it is: its version attribute, or else the
  // one its namespace names; empty when it names none.
  std::string version;
  // The version its namespace names (VersionConflict: the other one).
  std::string namespaceVersion;
};

// The verdict on a root element: its local name, its namespace URI (empty:
// none) and its version attribute (nullptr: none).
RootVerdict JudgeRoot(std::string_view localName, std::string_view namespaceUri, const std::string* version);

// The BMEcat version a BMEcat namespace names ("1.2" for
// http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog, "2005" for
// http://www.bmecat.org/bmecat/2005fd); empty when it names none. Sets
// `bmecat` to whether the namespace is BMEcat's at all.
std::string NamespaceVersion(std::string_view namespaceUri, bool& bmecat);

}  // namespace zorvan::bmecat
