#include "db/OwnRows.h"

#include <array>
#include <charconv>
#include <cmath>
#include <variant>

#include "base/Unicode.h"
#include "db/LenientText.h"
#include "db/SqlName.h"

namespace zorvan::db {

namespace {

enum class Compared { Equal, Differs, Unknown };

// Integers up to this size are held exactly by a double: one of them and a
// double are equal for every database just when they are equal here.
constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;

// An owner's rows up to this many are compared one by one (a product's
// prices); more are found through an index by one key (a catalog's nodes).
constexpr std::size_t kRowsScanned = 8;

// Insert texts whose column lists are known by their number at most.
constexpr std::size_t kStatementsKept = 64;

// How the database compares a noted value with a looked-up one: "column =
// NULL" matches nothing; integers are equal or not, and so are doubles
// (every backend stores and binds a double exactly); ASCII texts are equal
// when they are the same text not ending in a blank, and certainly differ
// when no collation takes them as equal; anything else only the database
// can tell.
Compared Compare(const Value& noted, const Value& asked) {
  if (IsNull(noted) || IsNull(asked)) return Compared::Differs;
  const auto* notedNumber = std::get_if<std::int64_t>(&noted);
  const auto* askedNumber = std::get_if<std::int64_t>(&asked);
  if (notedNumber && askedNumber) return *notedNumber == *askedNumber ? Compared::Equal : Compared::Differs;
  const auto* notedReal = std::get_if<double>(&noted);
  const auto* askedReal = std::get_if<double>(&asked);
  if (notedReal && askedReal) {
    // NaN equals NaN for some databases only.
    if (std::isnan(*notedReal) || std::isnan(*askedReal)) return Compared::Unknown;
    return *notedReal == *askedReal ? Compared::Equal : Compared::Differs;
  }
  const auto* notedText = std::get_if<std::string>(&noted);
  const auto* askedText = std::get_if<std::string>(&asked);
  if (!notedText || !askedText || !IsAscii(*notedText) || !IsAscii(*askedText)) return Compared::Unknown;
  // A text that ends in a blank may have been stored without the blanks
  // past the column's width, as a server does, and then differ.
  if (*notedText == *askedText)
    return notedText->empty() || notedText->back() != ' ' ? Compared::Equal : Compared::Unknown;
  return MayCompareEqual(*notedText, *askedText) ? Compared::Unknown : Compared::Differs;
}

// The form under which values that the most lenient collation takes as
// equal meet: ASCII letters in lower case, trailing blanks and tabs removed;
// numbers by their digits, so that an integer meets the double of its value
// (a comparison of the two is left to the database). Empty for a value only
// the database can compare: an integer that a double may round to, NaN.
std::string LenientKey(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    if (*number > kExactInDouble || *number < -kExactInDouble) return {};
    return "#" + std::to_string(*number);
  }
  if (const auto* real = std::get_if<double>(&value)) {
    if (std::isnan(*real)) return {};
    if (std::trunc(*real) == *real && std::fabs(*real) < 0x1p63) return "#" + std::to_string(std::int64_t(*real));
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, *real);
    return "~" + std::string(digits, written.ptr);
  }
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr || !IsAscii(*text)) return {};
  std::string_view trimmed = *text;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  std::string key = "'";
  key += trimmed;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// An update that sets columns other than the identity: which rows belong to
// the rows it changes stays as it was.
bool KeepsIdentities(const Request& request, const TableTraits& table) {
  if (request.kind != Request::Kind::Update || request.columns == nullptr) return false;
  for (const std::string& column : *request.columns)
    if (SameName(column, table.identity)) return false;
  return true;
}

std::int64_t IdentityIn(const ResultSet* returned) {
  if (returned == nullptr || returned->rows.empty() || returned->rows.front().empty()) return 0;
  const auto* identity = std::get_if<std::int64_t>(&returned->rows.front().front());
  return identity != nullptr ? *identity : 0;
}

// The position of a column in a list of upper-case names, or npos.
std::size_t Position(const std::vector<std::string>& columns, std::string_view column) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == column) return i;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (SameName(columns[i], column)) return i;
  return std::string::npos;
}

// Where the look-up's terms are in a column list: its "column = ?" terms,
// then its "column IS NULL" ones (npos: a column the insert left to its
// default, where anything may be).
constexpr std::size_t kTermsPlaced = 16;
struct TermPlaces {
  std::size_t columns = std::string::npos;  // index of the column list placed
  std::array<std::size_t, kTermsPlaced> at{};
};

// False when the look-up has more terms than are placed.
bool Place(const std::vector<std::string>& columns, std::size_t list, const Request& lookup, TermPlaces& places) {
  const std::size_t keys = lookup.columns->size();
  const std::size_t nulls = lookup.nullColumns != nullptr ? lookup.nullColumns->size() : 0;
  if (keys + nulls > kTermsPlaced) return false;
  for (std::size_t i = 0; i < keys; ++i) places.at[i] = Position(columns, (*lookup.columns)[i]);
  for (std::size_t i = 0; i < nulls; ++i) places.at[keys + i] = Position(columns, (*lookup.nullColumns)[i]);
  places.columns = list;
  return true;
}

// How a noted row meets the look-up's terms: it differs when one term
// certainly fails; it is equal when every term certainly holds.
Compared Meets(const TermPlaces& places, const Params& values, const Request& lookup, const Params& params) {
  bool unsure = false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::size_t column = places.at[i];
    const Compared compared = column == std::string::npos ? Compared::Unknown : Compare(values[column], params[i]);
    if (compared == Compared::Differs) return Compared::Differs;
    unsure = unsure || compared == Compared::Unknown;
  }
  const std::size_t nulls = lookup.nullColumns != nullptr ? lookup.nullColumns->size() : 0;
  for (std::size_t i = 0; i < nulls; ++i) {
    const std::size_t column = places.at[params.size() + i];
    if (column == std::string::npos)
      unsure = true;
    else if (!IsNull(values[column]))
      return Compared::Differs;
  }
  return unsure ? Compared::Unknown : Compared::Equal;
}

}  // namespace

void OwnRows::Stop(Owned& owned) {
  owned.stopped = true;
  owned.rows.clear();
  owned.indexes.clear();
  owned.spareValues.clear();
}

// The rows' room is kept for the next owner's (a product's prices, one
// product after another).
void OwnRows::ClearRows(Owned& owned) {
  for (Row& row : owned.rows) owned.spareValues.push_back(std::move(row.values));
  owned.rows.clear();
  owned.indexes.clear();
}

void OwnRows::AddToIndex(Index& index, const Row& row, std::size_t at) const {
  const std::size_t column = Position(columnLists_[row.columns], index.column);
  if (column == std::string::npos) {
    index.unknown.push_back(at);
    return;
  }
  const Value& value = row.values[column];
  if (IsNull(value)) return;  // "column = ?" never matches it
  const std::string key = LenientKey(value);
  if (key.empty())
    index.unknown.push_back(at);
  else
    index.rows[key].push_back(at);
}

bool OwnRows::Candidates(Owned& owned, std::string_view column, const Value& asked,
                         const std::vector<std::size_t>*& same, const std::vector<std::size_t>*& unknown) {
  const std::string key = LenientKey(asked);
  if (key.empty()) return false;
  Index* index = nullptr;
  for (Index& known : owned.indexes)
    if (SameName(known.column, column)) index = &known;
  if (index == nullptr) {
    index = &owned.indexes.emplace_back();
    index->column.assign(column);
    for (char& c : index->column) c = UpperAscii(c);
    for (std::size_t i = 0; i < owned.rows.size(); ++i) AddToIndex(*index, owned.rows[i], i);
  }
  static const std::vector<std::size_t> kNone;
  const auto found = index->rows.find(key);
  same = found != index->rows.end() ? &found->second : &kNone;
  unknown = &index->unknown;
  return true;
}

OwnRows::Owned* OwnRows::OwnedOf(const TableTraits* table) {
  if (table == nullptr || table->owner.empty()) return nullptr;
  for (Owned& owned : owned_)
    if (owned.table == table) return &owned;
  owned_.emplace_back().table = table;
  return &owned_.back();
}

const OwnRows::Owned* OwnRows::OwnedOf(const TableTraits* table) const {
  for (const Owned& owned : owned_)
    if (owned.table == table) return &owned;
  return nullptr;
}

std::int64_t OwnRows::MadeLast(std::string_view table) const {
  for (const Made& made : made_)
    if (SameName(made.table->name, table)) return made.identity;
  return 0;
}

std::size_t OwnRows::ColumnList(const std::vector<std::string>& columns) {
  auto same = [&columns](const std::vector<std::string>& known) {
    if (known.size() != columns.size()) return false;
    for (std::size_t i = 0; i < known.size(); ++i)
      if (known[i] != columns[i] && !SameName(known[i], columns[i])) return false;
    return true;
  };
  // A writer's rows mostly come one list after another.
  if (lastColumnList_ < columnLists_.size() && same(columnLists_[lastColumnList_])) return lastColumnList_;
  for (std::size_t i = 0; i < columnLists_.size(); ++i)
    if (same(columnLists_[i])) return lastColumnList_ = i;
  std::vector<std::string>& added = columnLists_.emplace_back();
  for (const std::string& column : columns) {
    std::string& upper = added.emplace_back(column);
    for (char& c : upper) c = UpperAscii(c);
  }
  return lastColumnList_ = columnLists_.size() - 1;
}

// An insert's text names its columns: one text, one list.
std::size_t OwnRows::ColumnListOf(std::uint64_t statement, const std::vector<std::string>& columns) {
  if (statement == 0) return ColumnList(columns);
  for (const StatementColumns& known : statementColumns_)
    if (known.statement == statement) return known.columns;
  const std::size_t list = ColumnList(columns);
  // The writers' texts are a fixed set; should they vary, this stays small.
  if (statementColumns_.size() >= kStatementsKept) statementColumns_.clear();
  statementColumns_.push_back({statement, list});
  return list;
}

void OwnRows::AfterWrite(const Request& request, const TableTraits* table, const Params& values,
                         const ResultSet* returned, std::uint64_t statement) {
  if (table == nullptr) {
    AfterOtherWrite(request.table);
    return;
  }
  const bool insert = request.kind == Request::Kind::Insert && request.columns != nullptr &&
                      request.columns->size() == values.size();
  // Most writes are of tables whose rows belong to no other and own none.
  if (table->owner.empty() && !table->ownsRows) return;
  // A row this transaction made: the rows that belong to it are all noted here.
  if (insert && table->ownsRows && !request.key.empty()) {
    if (const std::int64_t identity = IdentityIn(returned); identity > 0) {
      Made* made = nullptr;
      for (Made& known : made_)
        if (known.table == table) made = &known;
      if (made == nullptr) made = &made_.emplace_back(Made{table, 0});
      made->identity = identity;
    }
  }
  if (!insert && table->ownsRows && !KeepsIdentities(request, *table)) StopOwnedBy(table->name);
  Owned* owned = OwnedOf(table);
  if (owned == nullptr || owned->stopped) return;
  if (!insert) {
    if (!DeletedOwnRows(request, *table, values, *owned)) Stop(*owned);
    return;
  }
  const std::size_t ownerAt = Position(*request.columns, table->ownerColumn);
  const auto* owner = ownerAt < values.size() ? std::get_if<std::int64_t>(&values[ownerAt]) : nullptr;
  if (owner == nullptr) {
    // Of which owner the row is, only the database knows.
    Stop(*owned);
    return;
  }
  if (*owner != owned->owner) {
    // The first row of the owner made last starts its record; a row of any
    // other owner leaves the one noted as it is.
    if (*owner != MadeLast(table->owner) || *owner == owned->leftMade) return;
    owned->owner = *owner;
    ClearRows(*owned);
  }
  Row& row = owned->rows.emplace_back();
  row.columns = ColumnListOf(statement, *request.columns);
  if (!owned->spareValues.empty()) {
    row.values = std::move(owned->spareValues.back());
    owned->spareValues.pop_back();
  }
  row.values.assign(values.begin(), values.end());
  if (!request.key.empty() && SameName(request.key, table->identity)) {
    if (const std::int64_t identity = IdentityIn(returned); identity > 0) row.identity = identity;
  }
  for (Index& index : owned->indexes) AddToIndex(index, row, owned->rows.size() - 1);
}

// The delete of every row of one owner (the old prices of a product whose
// prices are written anew): from here on its rows are those this
// transaction writes, as for an owner row it made, and they are noted
// instead of the owner's before. Rows another session writes for the same
// owner row at the same time are not known here. False for any other
// change.
bool OwnRows::DeletedOwnRows(const Request& request, const TableTraits& table, const Params& values,
                             Owned& owned) const {
  if (request.kind != Request::Kind::Delete || values.size() != 1 || !SameName(request.key, table.ownerColumn))
    return false;
  const auto* owner = std::get_if<std::int64_t>(&values.front());
  if (owner == nullptr || *owner <= 0) return false;
  // The owner made last, left for this one, may have rows that are no
  // longer noted: its record is not started again.
  if (const std::int64_t made = MadeLast(table.owner); made != *owner) owned.leftMade = made;
  owned.owner = *owner;
  ClearRows(owned);
  return true;
}

// A change or delete of owner rows may reach the rows that belong to them.
void OwnRows::StopOwnedBy(std::string_view owner) {
  for (Owned& owned : owned_)
    if (SameName(owned.table->owner, owner)) Stop(owned);
}

void OwnRows::AfterOtherWrite(std::string_view table) {
  StopOwnedBy(table);
  for (Owned& owned : owned_)
    if (table.empty() || SameName(owned.table->name, table)) Stop(owned);
  // A table not met yet is stopped before its first row.
  if (const TableTraits* traits = TraitsOfTable(table); traits != nullptr && !traits->owner.empty())
    if (Owned* owned = OwnedOf(traits)) Stop(*owned);
  if (table.empty()) made_.clear();
}

void OwnRows::Reset() {
  owned_.clear();
  made_.clear();
  columnLists_.clear();
  lastColumnList_ = 0;
  statementColumns_.clear();
}

bool OwnRows::Answer(const Request& lookup, const Params& params, ResultSet& answer) {
  if ((owned_.empty() && made_.empty()) || lookup.kind != Request::Kind::Lookup || lookup.tablesTraits == nullptr ||
      lookup.tablesTraits->size() != 1 || lookup.columns == nullptr || lookup.answers == nullptr ||
      lookup.answers->empty() || lookup.columns->size() != params.size() || params.size() < 2)
    return false;
  const TableTraits* table = lookup.tablesTraits->front();
  Owned* owned = table != nullptr ? OwnedOf(table) : nullptr;
  if (owned == nullptr || owned->stopped) return false;
  // Only a look-up among the rows of the owner noted, or of the owner row
  // made last before its first row is written.
  const std::size_t ownerAt = Position(*lookup.columns, table->ownerColumn);
  const auto* owner = ownerAt < params.size() ? std::get_if<std::int64_t>(&params[ownerAt]) : nullptr;
  if (owner == nullptr || *owner <= 0) return false;
  const bool noRowYet = *owner != owned->owner;
  if (noRowYet && (*owner != MadeLast(table->owner) || *owner == owned->leftMade)) return false;
  // The answer is given only once it is certain: else the database's is.
  auto answerNoRow = [&answer, &lookup] {
    answer = ResultSet();
    answer.columns = *lookup.answers;
    return true;
  };
  if (noRowYet) return answerNoRow();
  // "column = NULL" matches no row.
  for (const Value& param : params)
    if (IsNull(param)) return answerNoRow();
  const Row* found = nullptr;
  TermPlaces places;
  // False when another row the database might take, or two that it takes:
  // either may come first.
  auto consider = [&](std::size_t at) {
    const Row& row = owned->rows[at];
    if (places.columns != row.columns && !Place(columnLists_[row.columns], row.columns, lookup, places)) return false;
    const Compared met = Meets(places, row.values, lookup, params);
    if (met == Compared::Differs) return true;
    if (met == Compared::Unknown || found != nullptr) return false;
    found = &row;
    return true;
  };
  if (owned->rows.size() <= kRowsScanned) {
    for (std::size_t at = 0; at < owned->rows.size(); ++at)
      if (!consider(at)) return false;
  } else {
    // The rows compared: those that may hold the value of the first other
    // key that can be looked up so.
    const std::vector<std::size_t>* same = nullptr;
    const std::vector<std::size_t>* unknown = nullptr;
    std::size_t by = 0;
    while (by < params.size() && (by == ownerAt || !Candidates(*owned, (*lookup.columns)[by], params[by], same, unknown)))
      ++by;
    if (by == params.size()) return false;
    for (const std::vector<std::size_t>* candidates : {same, unknown})
      for (const std::size_t at : *candidates)
        if (!consider(at)) return false;
  }
  if (found == nullptr) return answerNoRow();
  const std::vector<std::string>& columns = columnLists_[found->columns];
  std::vector<Value> values;
  values.reserve(lookup.answers->size());
  for (const std::string& column : *lookup.answers) {
    if (SameName(column, table->identity) && !IsNull(found->identity)) {
      values.push_back(found->identity);
      continue;
    }
    const std::size_t at = Position(columns, column);
    if (at == std::string::npos) return false;
    values.push_back(found->values[at]);
  }
  answerNoRow();
  answer.rows.push_back(std::move(values));
  return true;
}

}  // namespace zorvan::db
