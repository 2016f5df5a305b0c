#pragma once
#include <cstdint>
#include <map>
#include <memory>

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

// Referring PRODUCTID -> the one reference kept for it, in ascending key order.
using DeferredReferences = std::map<std::int32_t, std::unique_ptr<DeferredReference>>;

}  // namespace zorvan::bmecat
