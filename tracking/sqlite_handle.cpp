/*
 * Thin wrappers over the SQLite C interface. Open fills a Connection, and Statement owns one
 * prepared statement and keeps its prepare result in code_. QueryInteger combines the two for a
 * single-value query. Failures come back as SQLite result codes, with ErrorText for the words.
 */
#include "tracking/sqlite_handle.h"

namespace velmora::tracking::sql {

int Open(const std::string& uri, int flags, Connection& connection, std::string& message) {
    sqlite3* db = nullptr;
    // SQLITE_OPEN_URI is always added, so `uri` is read as an SQLite URI.
    const int code = sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI, nullptr);
    // The handle goes into the connection at once; on failure it is read for its message first and
    // then released by reset.
    connection.reset(db);
    if (code != SQLITE_OK) {
        message = db != nullptr ? ErrorText(db) : std::string(sqlite3_errstr(code));
        connection.reset();
        return code;
    }
    // Turns on extended result codes, so later codes and ErrorText carry the finer reason.
    sqlite3_extended_result_codes(db, 1);
    return SQLITE_OK;
}

int Execute(sqlite3* db, std::string_view sql) {
    // Copied so sqlite3_exec gets a NUL-terminated string, which a string_view need not be.
    const std::string text(sql);
    return sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr);
}

std::string ErrorText(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    return std::string(sqlite3_errmsg(db)) + " (" + std::to_string(code) + ")";
}

Statement::Statement(sqlite3* db, std::string_view sql, bool persistent) {
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves a null statement; QueryInteger checks code() before stepping.
    code_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                               persistent ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr);
    statement_.reset(statement);
}

void Statement::Bind(int index, int64_t value) {
    sqlite3_bind_int64(statement_.get(), index, value);
}

void Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT: the caller's text may go away before the step.
    sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

void Statement::Bind(int index, std::optional<bool> flag) {
    if (flag) {
        sqlite3_bind_int64(statement_.get(), index, *flag ? 1 : 0);
    } else {
        sqlite3_bind_null(statement_.get(), index);
    }
}

void Statement::BindNull(int index) {
    sqlite3_bind_null(statement_.get(), index);
}

int Statement::Step() {
    return sqlite3_step(statement_.get());
}

void Statement::Reset() {
    // Clearing bindings too makes a reused statement start with every parameter NULL, not the
    // previous values.
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

int64_t Statement::Integer(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

std::string Statement::Text(int column) const {
    // The text is fetched before its byte count, since fetching text may convert the value and
    // change the count.
    const auto* text = sqlite3_column_text(statement_.get(), column);
    const int bytes = sqlite3_column_bytes(statement_.get(), column);
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::optional<int64_t> QueryInteger(sqlite3* db, std::string_view sql, int& code) {
    Statement statement(db, sql);
    code = statement.code();
    if (code != SQLITE_OK) {
        return std::nullopt;
    }
    code = statement.Step();
    // With no row, the step's own code, such as SQLITE_DONE, goes back with the empty result; a
    // row sets code to SQLITE_OK.
    if (code != SQLITE_ROW) {
        return std::nullopt;
    }
    code = SQLITE_OK;
    return statement.Integer(0);
}

}  // namespace velmora::tracking::sql
