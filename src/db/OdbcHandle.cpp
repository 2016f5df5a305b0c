/*
 * Converts text between UTF-8 and ODBC's UTF-16 units, and turns what a failed call left on a
 * handle into an exception. Raise has Diagnose read the records, through FromWide, and throws them
 * as a DbError with the statement text. This must happen before another ODBC call uses the handle,
 * as that call discards them.
 */
#include "db/OdbcHandle.h"

#include <algorithm>
#include <string>

#include "base/Unicode.h"
#include "db/DbError.h"

namespace zorvan::db::odbc {

void AssignWide(WideText& wide, std::string_view utf8) {
  if (IsAscii(utf8)) {
    wide.resize(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) wide[i] = static_cast<SQLWCHAR>(static_cast<unsigned char>(utf8[i]));
    return;
  }
  const std::u16string units = ToUtf16(utf8);
  wide.assign(units.begin(), units.end());
}

WideText ToWide(std::string_view utf8) {
  WideText wide;
  AssignWide(wide, utf8);
  return wide;
}

std::string FromWide(const SQLWCHAR* text, std::size_t length) {
  std::u16string units(text, text + length);
  return ToUtf8(units);
}

Diagnostics Diagnose(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics result;
  // Records count from 1; reading stops at the first missing one, or after eight.
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                  static_cast<SQLSMALLINT>(sizeof message / sizeof message[0]), &length);
    if (!Succeeded(rc)) break;
    if (record == 1) {
      result.sqlState = FromWide(state, 5);
      result.nativeCode = native;
    }
    // A cut message still reports its full length, so 1500 units are clamped to the 1023 that fit
    // before the terminator.
    std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)),
                                              sizeof message / sizeof message[0] - 1);
    // One line: drivers break their texts with newlines and tabs.
    std::string text;
    for (char c : FromWide(message, units)) {
      bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
      if (blank) {
        // Leading blanks vanish and a run of them becomes one space.
        if (!text.empty() && text.back() != ' ') text += ' ';
      } else {
        text += c;
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!result.text.empty()) result.text += "; ";
    result.text += text;
  }
  // Without a readable record the state is ODBC's general error.
  if (result.sqlState.empty()) result.sqlState = "HY000";
  return result;
}

[[noreturn]] void Raise(const Handle& handle, std::string_view sql) {
  Diagnostics d = Diagnose(handle.type(), handle.get());
  throw DbError(E_FAIL, d.sqlState, d.text, std::string(sql), d.nativeCode);
}

}  // namespace zorvan::db::odbc
