#pragma once
#include "base/Result.h"

namespace zorvan::db {
class Connection;
}

namespace zorvan::bmecat {

// The base of every pending section record. Save writes the record with the
// run's two connections (either may be nullptr when it could not be opened).
// Failures that must stop the document are raised; the returned code is not
// looked at by the store.
class PendingObject {
 public:
  virtual ~PendingObject() = default;
  virtual Result Save(db::Connection* catalog, db::Connection* common) = 0;
};

}  // namespace zorvan::bmecat
