#pragma once
// What a document's root element says it is: a BMEcat catalog of some
// version, or something else. This is the one place that decides which
// documents the loader reads; every other version is refused before the
// first section is read.
#include <string>
#include <string_view>

namespace zorvan::bmecat {

// The versions this program loads: 1.2, whose element names the section
// readers know, and the 2005 family (2005, 2005.1, 2005.2), read through the
// table of Vocabulary2005.
inline constexpr std::string_view kReadVersion = "1.2";

// The element names a loadable document is written in.
enum class Vocabulary { Bmecat12, Bmecat2005 };

enum class RootKind {
  Loadable,          // BMEcat 1.2 or 2005 (or a root that names no version: 1.2)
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
  // Loadable: the names its elements are written in.
  Vocabulary vocabulary = Vocabulary::Bmecat12;
};

// Whether `version` is one of the 2005 family (2005, 2005.1, 2005.2, with or
// without trailing ".0").
bool Is2005Version(std::string_view version);

// The verdict on a root element: its local name, its namespace URI (empty:
// none) and its version attribute (nullptr: none).
RootVerdict JudgeRoot(std::string_view localName, std::string_view namespaceUri, const std::string* version);

// The BMEcat version a BMEcat namespace names ("1.2" for
// http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog, "2005" for
// http://www.bmecat.org/bmecat/2005fd); empty when it names none. Sets
// `bmecat` to whether the namespace is BMEcat's at all.
std::string NamespaceVersion(std::string_view namespaceUri, bool& bmecat);

}  // namespace zorvan::bmecat
