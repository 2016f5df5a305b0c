#pragma once
// The program-wide objects a reader or writer may use, owned by the program
// object of src/run and handed down by reference.
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/RunValues.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"

namespace zorvan::bmecat {

struct RunContext {
  UploadLog& log;
  CatalogStore& store;
  DispatchState& dispatch;
  RunValues& values;
  db::ColumnSizes& columnSizes;
  db::ConnectionSlots& connections;
};

}  // namespace zorvan::bmecat
