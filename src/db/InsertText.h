#pragma once
// The reading of the single-row insert and keyed update texts that
// InsertBatches holds: the program's own plain texts, found by their words.
#include <cstddef>
#include <string>
#include <string_view>

namespace zorvan::db::insert_text {

bool IsWordCharacter(char c);
// Position of `word` (upper case) as a whole word in `text`, from `from`;
// npos when absent.
std::size_t FindWord(std::string_view text, std::string_view word, std::size_t from = 0);
std::size_t SkipBlanks(std::string_view text, std::size_t at);
// The length of the text up to the VALUES tuple of a single-row
// "INSERT INTO <name> (...) VALUES (...)" and the name (upper case); 0 when
// the text is not one (a RETURNING clause, a second statement, quotes or an
// unbalanced tuple all make it something else).
std::size_t TupleStart(std::string_view sql, std::string& table);
// Splits off a trailing "RETURNING <name>": `insert` the text before it
// without trailing blanks, `name` the returned column (empty without the
// clause). False when the text has a RETURNING clause of another form.
bool SplitReturning(std::string_view sql, std::string_view& insert, std::string_view& name);
std::size_t Placeholders(std::string_view text);
// "UPDATE <table> SET <column> = ? WHERE <key> = ?", names as written;
// false for anything else.
bool ParseKeyedUpdate(std::string_view sql, std::string& table, std::string& column, std::string& key);
// The first column of an insert's column list.
std::string_view FirstColumn(std::string_view insert);

// Calls piece(first, size) for `rows` rows in statements of a power of two
// rows each, the largest that fits (at most `full`) first.
template <typename Piece>
void InPowerOfTwoPieces(std::size_t rows, std::size_t full, Piece piece) {
  for (std::size_t next = 0; next < rows;) {
    std::size_t size = full;
    while (size > rows - next) size /= 2;
    piece(next, size);
    next += size;
  }
}

}  // namespace zorvan::db::insert_text
