// A thin ownership layer over the SQLite C API: a connection and a prepared
// statement that close themselves, with binding and reading by value. Errors
// stay SQLite result codes; the store turns them into statuses.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::tracking::sql {

struct ConnectionClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionClose>;

// Opens `uri` (a file: URI) with `flags`; on failure the code is returned and
// `connection` is left empty, with SQLite's message in `message`.
int Open(const std::string& uri, int flags, Connection& connection, std::string& message);

// Runs statements that return no rows.
int Execute(sqlite3* db, std::string_view sql);

// The connection's last error as "message (extended code)".
std::string ErrorText(sqlite3* db);

class Statement {
  public:
    Statement() = default;
    // Prepares `sql`; check `code()` afterwards. `persistent` for statements
    // that are kept and reused.
    Statement(sqlite3* db, std::string_view sql, bool persistent = false);

    int code() const { return code_; }
    bool valid() const { return statement_ != nullptr; }

    // Parameters are 1-based, as in SQLite.
    void Bind(int index, int64_t value);
    void Bind(int index, std::string_view text);
    void Bind(int index, std::optional<bool> flag);
    void BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Ready to run again with new parameters.
    void Reset();

    int64_t Integer(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

  private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
    int code_ = SQLITE_MISUSE;
};

// Reads a single integer, as `PRAGMA user_version` gives; nullopt on error,
// with the code in `code`.
std::optional<int64_t> QueryInteger(sqlite3* db, std::string_view sql, int& code);

}  // namespace velmora::tracking::sql
