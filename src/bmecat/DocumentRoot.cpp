/*
 * Decides from the root's name, namespace and version attribute whether a document can be loaded,
 * and in which element names. JudgeRoot takes the version out of the namespace with
 * NamespaceVersion, compares it with the attribute in normalised form, and settles on one of the
 * two. The functions keep no state, and the first reason to refuse ends the judgement.
 */
#include "bmecat/DocumentRoot.h"

namespace zorvan::bmecat {
namespace {

// substr stops at the end of the text, so a text shorter than the prefix simply does not match.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "1.2" and "1.2.0" are the same version; so are " 1.2 " and "1.2".
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

std::string_view Normal(std::string_view v) {
  v = Trim(v);
  while (v.size() > 2 && (v.substr(v.size() - 2) == ".0")) v.remove_suffix(2);
  return v;
}

bool SameVersion(std::string_view a, std::string_view b) { return Normal(a) == Normal(b); }

bool IsVersionCharacter(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

bool Is2005Version(std::string_view version) {
  const std::string_view v = Normal(version);
  return v == "2005" || v == "2005.1" || v == "2005.2";
}

std::string NamespaceVersion(std::string_view uri, bool& bmecat) {
  bmecat = false;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (StartsWith(uri, scheme)) {
      uri.remove_prefix(scheme.size());
      break;
    }
  }
  if (StartsWith(uri, "www.")) uri.remove_prefix(4);
  // The slash is part of the test, so that a longer host name such as bmecat.orgx is not accepted.
  if (!StartsWith(uri, "bmecat.org/") && uri != "bmecat.org") return {};
  bmecat = true;
  // The first path segment that starts with a digit names the version:
  // XMLSchema/1.2/bmecat_new_catalog, bmecat/1.2/..., bmecat/2005.1,
  // bmecat/2005fd, bmecat/2005+onto.
  uri.remove_prefix(uri.find('/') == std::string_view::npos ? uri.size() : uri.find('/') + 1);
  while (!uri.empty()) {
    const std::size_t end = uri.find('/');
    const std::string_view segment = uri.substr(0, end);
    // In bmecat/1.2/bmecat_new_catalog the first segment is passed over and "1.2" is returned.
    // Letters after the digits are cut off, so "2005fd" gives "2005", and a dot left at the end is
    // dropped, so "1.2.x" gives "1.2".
    if (!segment.empty() && segment.front() >= '0' && segment.front() <= '9') {
      std::size_t length = 0;
      while (length < segment.size() && IsVersionCharacter(segment[length])) ++length;
      std::string_view version = segment.substr(0, length);
      while (!version.empty() && version.back() == '.') version.remove_suffix(1);
      return std::string(version);
    }
    // Needed to end the loop: npos + 1 wraps to 0, so the last segment would be looked at again
    // forever.
    if (end == std::string_view::npos) break;
    uri.remove_prefix(end + 1);
  }
  return {};
}

RootVerdict JudgeRoot(std::string_view localName, std::string_view namespaceUri, const std::string* version) {
  RootVerdict verdict;
  if (localName != "BMECAT") {
    verdict.kind = RootKind::NotBmecat;
    return verdict;
  }
  bool bmecatNamespace = false;
  verdict.namespaceVersion = NamespaceVersion(namespaceUri, bmecatNamespace);
  // A root without a namespace is not foreign; it is judged by its attribute alone.
  if (!namespaceUri.empty() && !bmecatNamespace) {
    verdict.kind = RootKind::ForeignNamespace;
    return verdict;
  }
  // An attribute of nothing but white space counts as none, and the namespace's version is used
  // instead.
  const std::string_view said = version != nullptr ? Trim(*version) : std::string_view();
  verdict.version = std::string(!said.empty() ? said : std::string_view(verdict.namespaceVersion));
  // Within the 2005 family the differences do not touch what is loaded: a
  // document that says 2005 in a 2005.1 namespace is read like either.
  const bool sameFamily = Is2005Version(said) && Is2005Version(verdict.namespaceVersion);
  // A conflict needs a version on both sides. "1.2" in a 2005.1 namespace is one; "1.2.0" in a 1.2
  // namespace is not.
  if (!said.empty() && !verdict.namespaceVersion.empty() && !SameVersion(said, verdict.namespaceVersion) &&
      !sameFamily) {
    verdict.kind = RootKind::VersionConflict;
    return verdict;
  }
  // A root without a version (several real 1.2 documents have none) is read
  // as 1.2.
  if (Is2005Version(verdict.version)) {
    verdict.vocabulary = Vocabulary::Bmecat2005;
  } else if (!verdict.version.empty() && !SameVersion(verdict.version, kReadVersion)) {
    // For example "3.0" is compared as "3" and refused, while "1.2.0" is compared as "1.2" and
    // stays Loadable.
    verdict.kind = RootKind::OtherVersion;
  }
  return verdict;
}

}  // namespace zorvan::bmecat
