/*
 * Wraps one SQLite prepared statement, from compiling the SQL through binding values and stepping
 * to reading the current row. Each run binds first, then steps; columns are read after a step that
 * gave a row, and reset() readies the statement for the next run. The wrapper owns the handle, and
 * a move hands it on, so one object alone finalises it.
 */
#include "recording/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql)
{
    // The length goes along because a string_view need not end in a zero byte.
    prepareResult_ =
        sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (prepareResult_ != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement_);
}

// The source is left with a null handle, which sqlite3_finalize() in its destructor accepts as a
// no-op.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), prepareResult_(other.prepareResult_)
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this test a self-move would finalise the very statement it is about to keep.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        prepareResult_ = other.prepareResult_;
    }
    return *this;
}

void SqliteStatement::bind(int position, std::int64_t value)
{
    sqlite3_bind_int64(statement_, position, value);
}

void SqliteStatement::bind(int position, std::string_view text)
{
    // SQLITE_TRANSIENT: the text is copied, so the caller's buffer may go right after.
    sqlite3_bind_text64(statement_, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bindStatic(int position, std::string_view text)
{
    sqlite3_bind_text64(statement_, position, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int SqliteStatement::step()
{
    return statement_ != nullptr ? sqlite3_step(statement_) : SQLITE_MISUSE;
}

void SqliteStatement::reset()
{
    sqlite3_reset(statement_);
    // sqlite3_reset() keeps the bound values; once cleared, a parameter not bound again reads as
    // NULL.
    sqlite3_clear_bindings(statement_);
}

std::int64_t SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr)
        return {};
    // The byte count is asked after the text, since fetching the text may convert the value to
    // UTF-8.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::string_view SqliteStatement::columnView(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

bool SqliteStatement::columnIsNull(int column) const
{
    // Ask this before reading the column as another type: SQLite leaves the type undefined after a
    // conversion.
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(statement_);
}
