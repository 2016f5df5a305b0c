// libpq loaded on use: the real client library gives working functions; a
// file that is not there, or a library without libpq's functions, raises
// the failure that names what the loader could not find.
#include <gtest/gtest.h>

#include <string>

#include "db/PqLibrary.h"

namespace zorvan::db::pq {
namespace {

TEST(PqLibrary, TheClientLibraryReadsAConnectionString) {
  const LoadedLibpq loaded(kLibpqFile);
  const LibpqFunctions& libpq = loaded.functions();
  char* error = nullptr;
  PQconninfoOption* options = libpq.PQconninfoParse("host=/tmp dbname=catalog", &error);
  ASSERT_NE(options, nullptr);
  std::string dbname;
  for (const PQconninfoOption* option = options; option->keyword; ++option)
    if (std::string(option->keyword) == "dbname" && option->val) dbname = option->val;
  libpq.PQconninfoFree(options);
  EXPECT_EQ(dbname, "catalog");
  EXPECT_TRUE(LibpqPresent());
  EXPECT_NO_THROW(Libpq());
}

TEST(PqLibrary, WhatCannotBeLoadedIsNamed) {
  struct Case {
    const char* file;
    const char* named;  // in the loader's text
  } cases[] = {
      {"libzorvan-no-such-client.so.5", "libzorvan-no-such-client.so.5"},
      // A real library, but not libpq: the first function looked up is missing.
      {"libsqlite3.so.0", "PQbackendPID"},
  };
  for (const Case& c : cases) {
    try {
      const LoadedLibpq loaded(c.file);
      ADD_FAILURE() << c.file << " was taken for libpq";
    } catch (const LibpqUnavailable& error) {
      EXPECT_NE(error.reason().find(c.named), std::string::npos) << error.reason();
      EXPECT_EQ(error.sqlState(), "08001");
      EXPECT_NE(std::string(error.what()).find(kLibpqFile), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace zorvan::db::pq
