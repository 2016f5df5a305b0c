#pragma once
// Identities drawn ahead from a PostgreSQL table's own sequence, for either
// of PostgreSQL's backends. Inside an optimistic transaction the layer holds
// the inserts of new products, categories and nodes with their identity
// given; the values come from the table's sequence, drawn in blocks (the
// values an insert would have taken, in the same order). The choice of the
// rows that wait with them is the layer's; the values are PostgreSQL's own.
// The next block is drawn by the backend's sender once half of the current
// one is given, so that the caller seldom waits for it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/ConnectionBackend.h"
#include "db/StatementSender.h"

namespace zorvan::db {

class PostgresIdentities {
 public:
  // Runs the draw statement (kDraw) with its values into `drawn`, on the
  // thread that calls it: the backend's sender, or the caller's.
  using Draw = std::function<void(const Params& params, ResultSet& drawn)>;
  static constexpr const char* kDraw = "SELECT nextval(CAST(? AS regclass)) FROM generate_series(1, ?)";

  PostgresIdentities(StatementSender& sender, Draw draw) : sender_(sender), draw_(std::move(draw)) {}

  // The next identity of `table`'s `column`, or nothing when the column
  // takes no given value (no sequence, or one the database always
  // generates): the insert is then run as written.
  std::optional<std::int64_t> Next(const std::string& table, const std::string& column, LayerAccess& layer);
  // Forgets the blocks the sender was to draw (what it had not run is dropped).
  void ForgetSent();
  // Unquoted names are folded to lower case by the server.
  static std::string ReportedName(std::string_view column);

 private:
  // Identities drawn from a table's sequence and not yet given.
  struct Drawn {
    std::string sequence;  // empty: not looked up yet
    std::string column;    // the column it gives values to; any other is read back from its row
    bool unavailable = false;
    std::vector<std::int64_t> values;
    std::size_t next = 0;
    std::int64_t block = 8;  // grows to the batch size, so that a small catalog leaves few values unused
    // The block being drawn by the sender: its ticket (0: none) and, once
    // that has run, its values.
    std::uint64_t ticket = 0;
    ResultSet drawn;
  };
  static void GrowBlock(Drawn& drawn);
  static void TakeDrawn(Drawn& drawn);

  StatementSender& sender_;
  Draw draw_;
  // Table (as the insert names it) -> the identities drawn for it.
  std::unordered_map<std::string, Drawn> tables_;
};

}  // namespace zorvan::db
