#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorvan::db {
class Connection;
}

namespace zorvan::bmecat {

// An article reference whose resolution waits for the end of the document.
// The articles subsystem supplies the concrete kind; the dispatcher only
// resolves and drops them at the end of BMECAT.
class DeferredReference {
 public:
  virtual ~DeferredReference() = default;
  // Writes the reference for the referring product, without deferring again.
  virtual void Resolve(std::int32_t referringProductId, db::Connection* catalog) = 0;
};

// The texts of one waiting reference; what they mean is up to its kind.
using DeferredReferenceTexts = std::vector<std::string>;

// What the waiting references of one run scope share (the header's values,
// the log): kept once in memory while only each reference's texts wait on disk.
class DeferredReferenceKind {
 public:
  virtual ~DeferredReferenceKind() = default;
  // Writes the reference made of `texts` for the referring product.
  virtual void Resolve(std::int32_t referringProductId, const DeferredReferenceTexts& texts,
                       db::Connection* catalog) = 0;
  // True when references of `other` may be resolved by this kind instead.
  virtual bool SameAs(const DeferredReferenceKind& other) const = 0;
};

}  // namespace zorvan::bmecat

