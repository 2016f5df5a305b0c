#pragma once
// Rows that only the open transaction can have written: those of a table
// whose every row belongs to one row of another (a node to its catalog, a
// price to its product, see TableTraits::owner), where the owner row was
// made by this transaction. The optimising layer notes the writes the SQL
// layer describes, and answers a look-up of such rows from them where
// nothing but those writes can have decided the answer: a look-up of one
// table by "column = ?" keys, one of them the owner, and "column IS NULL"
// terms, that either no row noted can match or exactly one matches with
// exactly the texts and numbers asked for (doubles compared exactly, as the
// databases store them), and no other may match for the database (case,
// trailing blanks, texts outside ASCII). Anything else the database answers.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/Connection.h"

namespace zorvan::db {

class OwnRows {
 public:
  // The answer of a look-up (see Request::answers), when the rows noted
  // decide it; false: the database must be asked.
  bool Answer(const Request& lookup, const Params& params, ResultSet& answer);
  // After a write the SQL layer described, done inside the transaction:
  // `returned` holds the new row's identity when it was read back.
  // `table`: what the SQL layer knows of the table written (nullptr: nothing).
  // `statement`: a number that stands for the statement's text (0: none), so
  // that the columns of an insert met again are known without comparing them.
  void AfterWrite(const Request& request, const TableTraits* table, const Params& values, const ResultSet* returned,
                  std::uint64_t statement = 0);
  // After a write whose table is only known by name ("": not known at all).
  void AfterOtherWrite(std::string_view table);
  // The transaction began or ended: nothing is known of it any more.
  void Reset();

 private:
  struct Row {
    std::size_t columns = 0;  // index into columnLists_
    Params values;
    Value identity;           // NULL when not read back
  };
  // The rows by the lenient form of their value in one column (see
  // LenientKey), so that a look-up compares only the rows it may meet.
  struct Index {
    std::string column;  // upper case
    std::unordered_map<std::string, std::vector<std::size_t>> rows;
    std::vector<std::size_t> unknown;  // rows whose value there only the database can compare
  };
  struct Owned {
    const TableTraits* table = nullptr;
    bool stopped = false;         // a write it does not know of: nothing more is answered
    std::int64_t owner = 0;       // the owner row whose rows are noted (0: none)
    std::int64_t leftMade = 0;    // an owner row made here whose rows are no longer all noted
    std::vector<Row> rows;
    std::vector<Index> indexes;
    std::vector<Params> spareValues;  // the room of rows no longer noted
  };
  void Stop(Owned& owned);
  static void ClearRows(Owned& owned);
  bool DeletedOwnRows(const Request& request, const TableTraits& table, const Params& values, Owned& owned) const;
  void AddToIndex(Index& index, const Row& row, std::size_t at) const;
  // The rows of `owned` that may hold `asked` in `column`: those of its
  // lenient form, and in `unknown` those whose value there only the database
  // can compare. False when the value asked for is not one to look up so.
  bool Candidates(Owned& owned, std::string_view column, const Value& asked, const std::vector<std::size_t>*& same,
                  const std::vector<std::size_t>*& unknown);
  struct Made {
    const TableTraits* table = nullptr;
    std::int64_t identity = 0;    // the owner row this transaction made last
  };
  Owned* OwnedOf(const TableTraits* table);
  const Owned* OwnedOf(const TableTraits* table) const;
  std::size_t ColumnList(const std::vector<std::string>& columns);
  std::size_t ColumnListOf(std::uint64_t statement, const std::vector<std::string>& columns);
  std::int64_t MadeLast(std::string_view table) const;
  void StopOwnedBy(std::string_view owner);

  std::vector<Owned> owned_;
  std::vector<Made> made_;
  std::vector<std::vector<std::string>> columnLists_;  // upper case
  std::size_t lastColumnList_ = 0;  // the list of the row noted last
  struct StatementColumns {
    std::uint64_t statement;
    std::size_t columns;  // index into columnLists_
  };
  std::vector<StatementColumns> statementColumns_;
};

}  // namespace zorvan::db
