/*
 * Loads libpq with dlopen, looks up its functions by name and keeps the outcome for the whole
 * process. The first call of Libpq or LibpqPresent makes the one attempt, and its success or
 * failure is stored in a static that later calls read. Libpq turns a stored failure into an
 * exception, while LibpqPresent only reports it.
 */
#include "db/PqLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <utility>

namespace zorvan::db::pq {

namespace {

// Reading dlerror also clears it, so it is asked once; the fallback serves when the loader has no
// text to give.
std::string LoaderText(const char* fallback) {
  const char* text = dlerror();
  return text ? std::string(text) : std::string(fallback);
}

// The old error is cleared first, so that a failed look-up reports its own reason. The address is
// copied bytewise because dlsym gives an object pointer, which standard C++ need not let one cast
// to a function pointer.
template <typename Function>
void Bind(void* handle, const char* name, Function& slot) {
  dlerror();
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) throw LibpqUnavailable(LoaderText(name));
  static_assert(sizeof(Function) == sizeof(symbol));
  std::memcpy(&slot, &symbol, sizeof slot);
}

// Nothing checks that a name fits its slot, so the two must be kept alike by hand, and a function
// added to LibpqFunctions needs its line here or its pointer stays null. The first name not found
// throws, so a libpq without pipeline mode is refused at loading and not at first use.
void BindAll(void* handle, LibpqFunctions& f) {
  Bind(handle, "PQbackendPID", f.PQbackendPID);
  Bind(handle, "PQclear", f.PQclear);
  Bind(handle, "PQcmdTuples", f.PQcmdTuples);
  Bind(handle, "PQconnectdb", f.PQconnectdb);
  Bind(handle, "PQconnectdbParams", f.PQconnectdbParams);
  Bind(handle, "PQconninfoFree", f.PQconninfoFree);
  Bind(handle, "PQconninfoParse", f.PQconninfoParse);
  Bind(handle, "PQenterPipelineMode", f.PQenterPipelineMode);
  Bind(handle, "PQerrorMessage", f.PQerrorMessage);
  Bind(handle, "PQexec", f.PQexec);
  Bind(handle, "PQexitPipelineMode", f.PQexitPipelineMode);
  Bind(handle, "PQfinish", f.PQfinish);
  Bind(handle, "PQfmod", f.PQfmod);
  Bind(handle, "PQfname", f.PQfname);
  Bind(handle, "PQfreemem", f.PQfreemem);
  Bind(handle, "PQftype", f.PQftype);
  Bind(handle, "PQgetisnull", f.PQgetisnull);
  Bind(handle, "PQgetlength", f.PQgetlength);
  Bind(handle, "PQgetResult", f.PQgetResult);
  Bind(handle, "PQgetvalue", f.PQgetvalue);
  Bind(handle, "PQnfields", f.PQnfields);
  Bind(handle, "PQntuples", f.PQntuples);
  Bind(handle, "PQpipelineSync", f.PQpipelineSync);
  Bind(handle, "PQputCopyData", f.PQputCopyData);
  Bind(handle, "PQputCopyEnd", f.PQputCopyEnd);
  Bind(handle, "PQresultErrorField", f.PQresultErrorField);
  Bind(handle, "PQresultErrorMessage", f.PQresultErrorMessage);
  Bind(handle, "PQresultStatus", f.PQresultStatus);
  Bind(handle, "PQsendPrepare", f.PQsendPrepare);
  Bind(handle, "PQsendQueryParams", f.PQsendQueryParams);
  Bind(handle, "PQsendQueryPrepared", f.PQsendQueryPrepared);
  Bind(handle, "PQsetNoticeProcessor", f.PQsetNoticeProcessor);
  Bind(handle, "PQsocket", f.PQsocket);
  Bind(handle, "PQstatus", f.PQstatus);
}

// The outcome of the process's one attempt: the library, or why not.
struct ProcessLibpq {
  // Null when loading failed; `failure` then holds the reason.
  std::unique_ptr<LoadedLibpq> loaded;
  std::string failure;
};

// The exception is kept as a value because one leaving the initialiser of the static below would
// leave it uninitialised, and the next call would load again.
ProcessLibpq LoadProcessLibpq() {
  ProcessLibpq outcome;
  try {
    outcome.loaded = std::make_unique<LoadedLibpq>(kLibpqFile);
  } catch (const LibpqUnavailable& error) {
    // Only the bare reason is kept: Libpq builds a new LibpqUnavailable from it, whose constructor
    // puts the full sentence around it.
    outcome.failure = error.reason();
  }
  return outcome;
}

const ProcessLibpq& TheProcessLibpq() {
  // Loaded once, by whichever thread comes first, and never changed after.
  // Kept to the process's very end (not closed by the exit's destructors),
  // so that no thread still in a libpq call at exit finds it unmapped.
  static const ProcessLibpq& outcome = *new ProcessLibpq(LoadProcessLibpq());
  return outcome;
}

}  // namespace

// The base is built before the member, so `reason` is still whole when joined into the message and
// is moved from only afterwards.
LibpqUnavailable::LibpqUnavailable(std::string reason)
    : DbError(E_FAIL, "08001", "cannot connect: the PostgreSQL client library " + std::string(kLibpqFile) +
                                   " could not be loaded: " + reason,
              ""),
      reason_(std::move(reason)) {}

LoadedLibpq::LoadedLibpq(const char* file) {
  dlerror();
  // RTLD_NOW makes unresolved symbols fail here instead of in a later call; RTLD_LOCAL keeps
  // libpq's symbols from resolving those of libraries loaded later.
  handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw LibpqUnavailable(LoaderText(file));
  // The destructor does not run for an object whose constructor throws, so the handle is closed
  // here.
  try {
    BindAll(handle_, functions_);
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

LoadedLibpq::~LoadedLibpq() { dlclose(handle_); }

// The reference stays valid to the end of the process, as the loaded library is never destroyed.
const LibpqFunctions& Libpq() {
  const ProcessLibpq& process = TheProcessLibpq();
  if (!process.loaded) throw LibpqUnavailable(process.failure);
  return process.loaded->functions();
}

bool LibpqPresent() { return TheProcessLibpq().loaded != nullptr; }

}  // namespace zorvan::db::pq
