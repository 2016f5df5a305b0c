#pragma once
// ODBC handles freed with their owner, the texts they exchange (UTF-16
// SQLWCHAR) and the diagnostics a failed call leaves on them.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <string_view>
#include <utility>

namespace zorvan::db::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be a UTF-16 unit");

using WideText = std::basic_string<SQLWCHAR>;

// Into `wide`, replacing what it held. ASCII, the common case of a bound
// value, is widened in place; anything else goes through the full decoder.
void AssignWide(WideText& wide, std::string_view utf8);
WideText ToWide(std::string_view utf8);
std::string FromWide(const SQLWCHAR* text, std::size_t length);

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// An ODBC handle freed with its owner.
class Handle {
 public:
  Handle() = default;
  Handle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      type_ = other.type_;
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
  void Reset() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
  }

 private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

struct Diagnostics {
  std::string sqlState;
  std::string text;
  long nativeCode = 0;
};

// Every diagnostic record of the handle: the first SQLSTATE and native code,
// all texts joined.
Diagnostics Diagnose(SQLSMALLINT type, SQLHANDLE handle);

// Raises the handle's diagnostics as a DbError of the statement `sql`.
[[noreturn]] void Raise(const Handle& handle, std::string_view sql);

}  // namespace zorvan::db::odbc
