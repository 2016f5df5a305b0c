#pragma once
// libpq, loaded when the first libpq connection string is read rather than
// linked into every run: a run on SQLite or ODBC never maps the client and
// the score of libraries it brings (some 6 MiB of resident memory). The
// header gives the types; the functions are looked up once and stay for the
// rest of the process.
#include <libpq-fe.h>

#include <string>

#include "db/DbError.h"

namespace zorvan::db::pq {

// The file looked for on the loader's search path (Debian's libpq5).
inline constexpr const char* kLibpqFile = "libpq.so.5";

// libpq could not be loaded or lacks a function the program calls; `reason`
// is the loader's text.
class LibpqUnavailable : public DbError {
 public:
  explicit LibpqUnavailable(std::string reason);
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// The functions of libpq the program calls, under their own names.
struct LibpqFunctions {
  decltype(&::PQbackendPID) PQbackendPID;
  decltype(&::PQclear) PQclear;
  decltype(&::PQcmdTuples) PQcmdTuples;
  decltype(&::PQconnectdb) PQconnectdb;
  decltype(&::PQconnectdbParams) PQconnectdbParams;
  decltype(&::PQconninfoFree) PQconninfoFree;
  decltype(&::PQconninfoParse) PQconninfoParse;
  decltype(&::PQenterPipelineMode) PQenterPipelineMode;
  decltype(&::PQerrorMessage) PQerrorMessage;
  decltype(&::PQexec) PQexec;
  decltype(&::PQexitPipelineMode) PQexitPipelineMode;
  decltype(&::PQfinish) PQfinish;
  decltype(&::PQfmod) PQfmod;
  decltype(&::PQfname) PQfname;
  decltype(&::PQfreemem) PQfreemem;
  decltype(&::PQftype) PQftype;
  decltype(&::PQgetisnull) PQgetisnull;
  decltype(&::PQgetlength) PQgetlength;
  decltype(&::PQgetResult) PQgetResult;
  decltype(&::PQgetvalue) PQgetvalue;
  decltype(&::PQnfields) PQnfields;
  decltype(&::PQntuples) PQntuples;
  decltype(&::PQpipelineSync) PQpipelineSync;
  decltype(&::PQputCopyData) PQputCopyData;
  decltype(&::PQputCopyEnd) PQputCopyEnd;
  decltype(&::PQresultErrorField) PQresultErrorField;
  decltype(&::PQresultErrorMessage) PQresultErrorMessage;
  decltype(&::PQresultStatus) PQresultStatus;
  decltype(&::PQsendPrepare) PQsendPrepare;
  decltype(&::PQsendQueryParams) PQsendQueryParams;
  decltype(&::PQsendQueryPrepared) PQsendQueryPrepared;
  decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor;
  decltype(&::PQsocket) PQsocket;
  decltype(&::PQstatus) PQstatus;
};

// One loaded copy of a libpq file, closed with its owner.
class LoadedLibpq {
 public:
  // Raises LibpqUnavailable when the file is not found or lacks a function.
  explicit LoadedLibpq(const char* file);
  ~LoadedLibpq();
  LoadedLibpq(const LoadedLibpq&) = delete;
  LoadedLibpq& operator=(const LoadedLibpq&) = delete;
  const LibpqFunctions& functions() const { return functions_; }

 private:
  void* handle_ = nullptr;
  LibpqFunctions functions_{};
};

// The process's libpq, loaded on the first call. Raises LibpqUnavailable
// (on every call) when it cannot be loaded.
const LibpqFunctions& Libpq();

// Whether the process's libpq can be loaded; loads it when it can.
bool LibpqPresent();

}  // namespace zorvan::db::pq
