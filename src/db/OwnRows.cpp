#include "db/OwnRows.h"

#include <variant>

#include "base/Unicode.h"
#include "db/LenientText.h"
#include "db/SqlName.h"

namespace zorvan::db {

namespace {

enum class Compared { Equal, Differs, Unknown };

// How the database compares a noted value with a looked-up one: "column =
// NULL" matches nothing; numbers are equal or not; ASCII texts are equal
// when they are the same text, and certainly differ when no collation takes
// them as equal; anything else only the database can tell.
Compared Compare(const Value& noted, const Value& asked) {
  if (IsNull(noted) || IsNull(asked)) return Compared::Differs;
  const auto* notedNumber = std::get_if<std::int64_t>(&noted);
  const auto* askedNumber = std::get_if<std::int64_t>(&asked);
  if (notedNumber && askedNumber) return *notedNumber == *askedNumber ? Compared::Equal : Compared::Differs;
  const auto* notedText = std::get_if<std::string>(&noted);
  const auto* askedText = std::get_if<std::string>(&asked);
  if (!notedText || !askedText || !IsAscii(*notedText) || !IsAscii(*askedText)) return Compared::Unknown;
  if (*notedText == *askedText) return Compared::Equal;
  return MayCompareEqual(*notedText, *askedText) ? Compared::Unknown : Compared::Differs;
}

// The form under which values that the most lenient collation takes as
// equal meet: ASCII letters in lower case, trailing blanks and tabs removed;
// numbers by their digits. Empty for a value only the database can compare.
std::string LenientKey(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return "#" + std::to_string(*number);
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

}  // namespace

void OwnRows::Stop(Owned& owned) {
  owned.stopped = true;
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
  for (std::size_t i = 0; i < columnLists_.size(); ++i) {
    const std::vector<std::string>& known = columnLists_[i];
    if (known.size() != columns.size()) continue;
    std::size_t same = 0;
    while (same < known.size() && (known[same] == columns[same] || SameName(known[same], columns[same]))) ++same;
    if (same == known.size()) return i;
  }
  std::vector<std::string>& added = columnLists_.emplace_back();
  for (const std::string& column : columns) {
    std::string& upper = added.emplace_back(column);
    for (char& c : upper) c = UpperAscii(c);
  }
  return columnLists_.size() - 1;
}

void OwnRows::AfterWrite(const Request& request, const TableTraits* table, const Params& values,
                         const ResultSet* returned) {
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
  if (!insert && table->ownsRows) StopOwnedBy(table->name);
  Owned* owned = OwnedOf(table);
  if (owned == nullptr || owned->stopped) return;
  if (!insert) {
    Stop(*owned);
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
    if (*owner != MadeLast(table->owner)) return;
    owned->owner = *owner;
    owned->rows.clear();
    owned->indexes.clear();
  }
  Row& row = owned->rows.emplace_back();
  row.columns = ColumnList(*request.columns);
  row.values = values;
  if (!request.key.empty() && SameName(request.key, table->identity)) {
    if (const std::int64_t identity = IdentityIn(returned); identity > 0) row.identity = identity;
  }
  for (Index& index : owned->indexes) AddToIndex(index, row, owned->rows.size() - 1);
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
}

bool OwnRows::Answer(const Request& lookup, const Params& params, ResultSet& answer) {
  if (owned_.empty() || lookup.kind != Request::Kind::Lookup || lookup.tablesTraits == nullptr ||
      lookup.tablesTraits->size() != 1 || lookup.columns == nullptr || lookup.answers == nullptr ||
      lookup.answers->empty() || lookup.columns->size() != params.size() || params.size() < 2)
    return false;
  const TableTraits* table = lookup.tablesTraits->front();
  Owned* owned = table != nullptr ? OwnedOf(table) : nullptr;
  if (owned == nullptr || owned->stopped || owned->owner == 0) return false;
  // Only a look-up among the rows of the owner noted.
  const std::size_t ownerAt = Position(*lookup.columns, table->ownerColumn);
  const auto* owner = ownerAt < params.size() ? std::get_if<std::int64_t>(&params[ownerAt]) : nullptr;
  if (owner == nullptr || *owner != owned->owner) return false;
  // The rows compared: those that may hold the first other key's value.
  const std::size_t by = ownerAt == 0 ? 1 : 0;
  const std::vector<std::size_t>* same = nullptr;
  const std::vector<std::size_t>* unknown = nullptr;
  if (IsNull(params[by])) {
    answer = ResultSet();
    answer.columns = *lookup.answers;
    return true;  // "column = NULL" matches no row
  }
  if (!Candidates(*owned, (*lookup.columns)[by], params[by], same, unknown)) return false;
  const Row* found = nullptr;
  for (const std::vector<std::size_t>* candidates : {same, unknown}) {
    for (const std::size_t at : *candidates) {
      const Row& row = owned->rows[at];
      const std::vector<std::string>& columns = columnLists_[row.columns];
      bool differs = false, unsure = false;
      for (std::size_t i = 0; i < params.size() && !differs; ++i) {
        const std::size_t column = Position(columns, (*lookup.columns)[i]);
        // A column the insert left to its default: anything may be in it.
        const Compared compared =
            column == std::string::npos ? Compared::Unknown : Compare(row.values[column], params[i]);
        differs = compared == Compared::Differs;
        unsure = unsure || compared == Compared::Unknown;
      }
      if (differs) continue;
      // Another row the database might take, or two that it takes: either
      // may come first.
      if (unsure || found != nullptr) return false;
      found = &row;
    }
  }
  answer = ResultSet();
  answer.columns = *lookup.answers;
  if (found == nullptr) return true;
  const std::vector<std::string>& columns = columnLists_[found->columns];
  std::vector<Value>& values = answer.rows.emplace_back();
  for (const std::string& column : *lookup.answers) {
    if (SameName(column, table->identity) && !IsNull(found->identity)) {
      values.push_back(found->identity);
      continue;
    }
    const std::size_t at = Position(columns, column);
    if (at == std::string::npos) return false;
    values.push_back(found->values[at]);
  }
  return true;
}

}  // namespace zorvan::db
