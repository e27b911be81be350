#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement, finalised when it goes. Bind positions start at 1, columns at 0.
// A statement belongs to the thread that uses its connection.
class SqliteStatement {
  public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return statement_ != nullptr; }
    // The SQLite result of preparing (SQLITE_OK when the statement is valid).
    int prepareResult() const { return prepareResult_; }

    void bind(int position, std::int64_t value);
    void bind(int position, std::string_view text);
    // Binds without a copy: the text must stay unchanged until after step() and reset().
    void bindStatic(int position, std::string_view text);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Resets for the next execution and clears the bindings.
    void reset();

    std::int64_t columnInt(int column) const;
    std::string columnText(int column) const;
    // Valid until the next step(), reset() or the statement's end.
    std::string_view columnView(int column) const;
    bool columnIsNull(int column) const;
    int columnCount() const;

  private:
    sqlite3_stmt* statement_ = nullptr;
    int prepareResult_ = 0;
};
