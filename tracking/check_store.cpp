#include "tracking/check_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "tracking/sqlite_handle.h"
#include "web/text.h"

namespace velmora::tracking {
namespace {

namespace fs = std::filesystem;

// Each distinct request, title and link is stored once and referred to by id,
// which keeps years of daily checks small. Kinds, reasons, outcomes and front
// ends are their stable names, so new ones need no migration; `ad` stays NULL
// where the page does not say.
constexpr std::string_view kSchemaV1 = R"sql(
CREATE TABLE requests (
    id INTEGER PRIMARY KEY,
    source TEXT NOT NULL,
    keyword TEXT NOT NULL,
    list_address TEXT NOT NULL,
    sort_order TEXT NOT NULL,
    match_kind TEXT NOT NULL,
    condition TEXT NOT NULL,
    mode TEXT NOT NULL,
    page_text TEXT NOT NULL,
    page_count INTEGER NOT NULL,
    UNIQUE (source, keyword, list_address, sort_order, match_kind, condition, mode, page_text,
            page_count)
);
CREATE TABLE titles (id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);
CREATE TABLE links (id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);
CREATE TABLE checks (
    id INTEGER PRIMARY KEY,
    checked_utc INTEGER NOT NULL,
    utc_offset INTEGER NOT NULL,
    front_end TEXT NOT NULL,
    request_id INTEGER NOT NULL REFERENCES requests (id),
    outcome TEXT NOT NULL,
    page INTEGER NOT NULL,
    page_text TEXT NOT NULL,
    position INTEGER NOT NULL,
    overall_rank INTEGER NOT NULL,
    page_products INTEGER NOT NULL,
    pages_read INTEGER NOT NULL,
    title_id INTEGER REFERENCES titles (id),
    link_id INTEGER REFERENCES links (id),
    ad INTEGER,
    kind TEXT NOT NULL,
    reason TEXT NOT NULL
);
CREATE INDEX checks_by_request ON checks (request_id, checked_utc);
CREATE INDEX checks_by_time ON checks (checked_utc);
CREATE TABLE tracked (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    request_id INTEGER NOT NULL REFERENCES requests (id),
    added_utc INTEGER NOT NULL
);
)sql";

// Which engine read a check's pages; '' for the checks kept before.
constexpr std::string_view kSchemaV2 = R"sql(
ALTER TABLE checks ADD COLUMN engine TEXT NOT NULL DEFAULT '';
)sql";

// When a tracked check alerts the seller (see AlertRules; 0 is off).
constexpr std::string_view kSchemaV3 = R"sql(
ALTER TABLE tracked ADD COLUMN alert_drop INTEGER NOT NULL DEFAULT 10;
ALTER TABLE tracked ADD COLUMN alert_pages INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tracked ADD COLUMN alert_failures INTEGER NOT NULL DEFAULT 3;
)sql";

// Every product of the pages each check read, and the competitors a tracked
// check charts (SKUs, space-separated). A check's list refers to its
// products and titles by id: a page is sixty rows of a few integers.
constexpr std::string_view kSchemaV4 = R"sql(
CREATE TABLE products (id INTEGER PRIMARY KEY, sku TEXT NOT NULL UNIQUE);
CREATE TABLE listed (
    check_id INTEGER NOT NULL REFERENCES checks (id),
    page INTEGER NOT NULL,
    position INTEGER NOT NULL,
    rank INTEGER NOT NULL,
    product_id INTEGER REFERENCES products (id),
    title_id INTEGER REFERENCES titles (id),
    ad INTEGER NOT NULL,
    PRIMARY KEY (check_id, page, position)
) WITHOUT ROWID;
CREATE INDEX listed_by_product ON listed (product_id, check_id);
ALTER TABLE tracked ADD COLUMN competitors TEXT NOT NULL DEFAULT '';
)sql";

// The delivery area is part of a request: the same search for another area
// is another request. The table is made anew, as a column cannot join a
// table's UNIQUE; the ids stay, so the checks and tracked checks still
// refer to their requests.
constexpr std::string_view kSchemaV5 = R"sql(
CREATE TABLE requests_with_area (
    id INTEGER PRIMARY KEY,
    source TEXT NOT NULL,
    keyword TEXT NOT NULL,
    list_address TEXT NOT NULL,
    sort_order TEXT NOT NULL,
    match_kind TEXT NOT NULL,
    condition TEXT NOT NULL,
    mode TEXT NOT NULL,
    page_text TEXT NOT NULL,
    page_count INTEGER NOT NULL,
    area TEXT NOT NULL DEFAULT '',
    UNIQUE (source, keyword, list_address, sort_order, match_kind, condition, mode, page_text,
            page_count, area)
);
INSERT INTO requests_with_area (id, source, keyword, list_address, sort_order, match_kind,
                                condition, mode, page_text, page_count)
    SELECT id, source, keyword, list_address, sort_order, match_kind, condition, mode, page_text,
           page_count FROM requests;
DROP TABLE requests;
ALTER TABLE requests_with_area RENAME TO requests;
)sql";

// Migrations[i] brings a store from version i to i + 1.
constexpr std::string_view kMigrations[] = {kSchemaV1, kSchemaV2, kSchemaV3, kSchemaV4, kSchemaV5};
static_assert(std::size(kMigrations) == kSchemaVersion);

constexpr std::string_view kRecordColumns =
    "c.id, c.checked_utc, c.utc_offset, c.front_end, c.request_id, c.outcome, c.page, "
    "c.page_text, c.position, c.overall_rank, c.page_products, c.pages_read, t.text, l.text, "
    "c.ad, c.kind, c.reason, c.engine FROM checks c LEFT JOIN titles t ON t.id = c.title_id "
    "LEFT JOIN links l ON l.id = c.link_id ";

// The record columns of a store at `version`: one opened only for reading
// keeps an older schema, without the columns added since.
// The tracked table's alert and competitor columns; a store read at an
// older schema alerts by the defaults and charts no competitor.
std::string TrackedColumns(int version) {
    if (version < 3) {
        const AlertRules defaults;
        return std::to_string(defaults.dropPlaces) + ", " + std::to_string(defaults.leavesPages) +
               ", " + std::to_string(defaults.failuresInARow) + ", ''";
    }
    return version < 4 ? "alert_drop, alert_pages, alert_failures, ''"
                       : "alert_drop, alert_pages, alert_failures, competitors";
}

// A tracked check from its id, name and request and the TrackedColumns from `first`.
TrackedCheck TrackedOfRow(int64_t id, std::string name, const ranking::RankRequest& request,
                          const sql::Statement& row, int first) {
    TrackedCheck check;
    check.id = id;
    check.name = std::move(name);
    check.request = request;
    check.alerts = {static_cast<int>(row.Integer(first)), static_cast<int>(row.Integer(first + 1)),
                    static_cast<int>(row.Integer(first + 2))};
    check.competitors = web::SplitText(row.Text(first + 3), " ");
    return check;
}

// The records of the series of the request ?1: the same source, keyword or
// list address, order, match, condition and delivery area, whatever pages
// were read. A store read at an older schema has no areas.
std::string SameSeriesClause(int version) {
    return std::string(
               " AND c.request_id IN (SELECT s.id FROM requests s, requests t WHERE t.id = ?1 AND "
               "s.source = t.source AND s.keyword = t.keyword AND "
               "s.list_address = t.list_address AND s.sort_order = t.sort_order AND "
               "s.match_kind = t.match_kind AND s.condition = t.condition") +
           (version < 5 ? ")" : " AND s.area = t.area)");
}
constexpr std::string_view kTrackedRunsOnly = " AND c.front_end IN ('tracked', 'history')";

std::string RecordColumns(int version) {
    std::string columns(kRecordColumns);
    if (version < 2) {
        columns.replace(columns.find("c.engine"), std::string_view("c.engine").size(), "''");
    }
    return columns;
}

StoreProblem ProblemOf(int code) {
    switch (code & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return StoreProblem::None;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return StoreProblem::Busy;
        case SQLITE_FULL:
            return StoreProblem::DiskFull;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return StoreProblem::ReadOnly;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return StoreProblem::Damaged;
        case SQLITE_CANTOPEN:
            return StoreProblem::CannotOpen;
        default:
            return StoreProblem::Failed;
    }
}

StoreStatus StatusOf(int code, sqlite3* db) {
    StoreStatus status;
    status.problem = ProblemOf(code);
    if (!status.ok()) {
        status.detail = db != nullptr ? sql::ErrorText(db) : std::string(sqlite3_errstr(code));
    }
    return status;
}

StoreStatus Problem(StoreProblem problem, std::string detail) {
    return StoreStatus{problem, std::move(detail)};
}

// A file: URI for `path`; the characters a URI gives meaning to are escaped.
std::string FileUri(const fs::path& path, std::string_view parameters) {
    std::string uri = "file:";
    for (const char c : path.string()) {
        switch (c) {
            case '%':
                uri += "%25";
                break;
            case '?':
                uri += "%3f";
                break;
            case '#':
                uri += "%23";
                break;
            default:
                uri += c;
        }
    }
    if (!parameters.empty()) {
        uri += "?";
        uri += parameters;
    }
    return uri;
}

// Failures of an open or a first read that reading alone may get past: the
// file system or the permissions refuse writing, or the journal, the log or
// the shared-memory file cannot be made beside the store.
bool ReadingMaySurvive(int code) {
    switch (code & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return true;
        case SQLITE_IOERR:
            return code == SQLITE_IOERR_SHMOPEN || code == SQLITE_IOERR_SHMSIZE ||
                   code == SQLITE_IOERR_SHMMAP || code == SQLITE_IOERR_ACCESS;
        default:
            return false;
    }
}

std::string SystemText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Why nothing can be written at `path` as the system puts it ("Read-only
// file system"); empty when it does not say.
std::string WhyUnwritable(const fs::path& path) {
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return SystemText(errno);
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
        return "its folder: " + SystemText(errno);
    }
    return {};
}

// What stands at `path` when it is there and is no regular file (links
// followed): SQLite would open a device or a pipe as it is and make its
// journal beside it, /dev/null-journal for /dev/null.
std::optional<StoreStatus> NotAStoreFile(const fs::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
        return std::nullopt;  // absent (made on the first write) or a file
    }
    if (S_ISDIR(info.st_mode)) {
        return Problem(StoreProblem::IsDirectory, path.string());
    }
    const char* kind = S_ISCHR(info.st_mode)    ? "a character device"
                       : S_ISBLK(info.st_mode)  ? "a block device"
                       : S_ISFIFO(info.st_mode) ? "a pipe (FIFO)"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "not a regular file";
    return Problem(StoreProblem::CannotOpen,
                   path.string() + ": " + kind + ", not a file that can hold records");
}

// Whether the store's log holds writes that are not in the main file yet.
bool LogHoldsWrites(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(path.string() + "-wal", error);
    return !error && bytes > 0;
}

// A private folder holding a copy of the store and its log, for reading a
// store whose log cannot be read in place; empty, with `message`, when it
// cannot be made.
fs::path CopyWithLog(const fs::path& path, std::string& message) {
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "velmora-log-copy-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr) {
        message = "no private copy of the log: " + (error ? error.message() : SystemText(errno));
        return {};
    }
    const fs::path folder(pattern);
    const fs::path copy = folder / path.filename();
    if (fs::copy_file(path, copy, error)) {
        fs::copy_file(path.string() + "-wal", copy.string() + "-wal", error);
    }
    if (error) {
        message = "no private copy of the log: " + error.message();
        fs::remove_all(folder, error);
        return {};
    }
    return folder;
}

}  // namespace

std::string_view StoreProblemName(StoreProblem problem) {
    switch (problem) {
        case StoreProblem::None:
            return "";
        case StoreProblem::IsDirectory:
            return "is-directory";
        case StoreProblem::CannotOpen:
            return "cannot-open";
        case StoreProblem::ReadOnly:
            return "read-only";
        case StoreProblem::NewerSchema:
            return "newer-schema";
        case StoreProblem::Damaged:
            return "damaged";
        case StoreProblem::Busy:
            return "busy";
        case StoreProblem::DiskFull:
            return "disk-full";
        case StoreProblem::Failed:
            return "failed";
        case StoreProblem::NameTaken:
            return "name-taken";
        case StoreProblem::NoSuchName:
            return "no-such-name";
        case StoreProblem::EmptyName:
            return "empty-name";
    }
    return "failed";
}

struct CheckStore::Impl {
    fs::path path;
    // A folder of our own with a copy of a store that could only be read
    // that way; removed with the store, after the connection is closed.
    fs::path privateCopy;
    sql::Connection db;
    bool readOnly = false;
    // Why writing is refused, as the system says it; may be empty.
    std::string unwritable;
    int version = 0;
    // Requests never change once stored, so each is read once per store.
    mutable std::map<int64_t, ranking::RankRequest> requests;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        db.reset();
        if (!privateCopy.empty()) {
            std::error_code error;
            fs::remove_all(privateCopy, error);
        }
    }

    sqlite3* handle() const { return db.get(); }

    StoreStatus Fail(int code) const { return StatusOf(code, handle()); }

    StoreStatus WritableOrProblem() const {
        if (readOnly) {
            if (version > kSchemaVersion) {
                return Problem(StoreProblem::NewerSchema, path.string());
            }
            return Problem(StoreProblem::ReadOnly,
                           unwritable.empty() ? path.string() : path.string() + ": " + unwritable);
        }
        return {};
    }

    // Runs `work` in a BEGIN IMMEDIATE transaction: the write lock is taken
    // at the start, so the busy time-out applies, rather than a deferred
    // transaction failing at once when it turns into a write.
    template <typename Work>
    StoreStatus Write(Work&& work) {
        if (StoreStatus status = WritableOrProblem(); !status.ok()) {
            return status;
        }
        int code = sql::Execute(handle(), "BEGIN IMMEDIATE");
        if (code != SQLITE_OK) {
            return Fail(code);
        }
        StoreStatus status = work();
        if (status.ok()) {
            code = sql::Execute(handle(), "COMMIT");
            if (code == SQLITE_OK) {
                return status;
            }
            status = Fail(code);
        }
        sql::Execute(handle(), "ROLLBACK");
        return status;
    }

    // The id of the row `find` selects, or of the row `add` inserts when there
    // is none; `bind` binds the same values to either statement. 0 on failure,
    // with SQLite's code in `code`.
    int64_t FindOrAdd(const std::string& find, const std::string& add,
                      const std::function<void(sql::Statement&)>& bind, int& code) {
        sql::Statement select(handle(), find, true);
        if ((code = select.code()) != SQLITE_OK) {
            return 0;
        }
        bind(select);
        code = select.Step();
        if (code == SQLITE_ROW) {
            code = SQLITE_OK;
            return select.Integer(0);
        }
        if (code != SQLITE_DONE) {
            return 0;
        }
        sql::Statement insert(handle(), add, true);
        if ((code = insert.code()) != SQLITE_OK) {
            return 0;
        }
        bind(insert);
        code = insert.Step();
        if (code != SQLITE_DONE) {
            return 0;
        }
        code = SQLITE_OK;
        return sqlite3_last_insert_rowid(handle());
    }

    // The id of the row of `table` holding `text`, stored when new; 0 for an
    // empty text, which is kept as NULL.
    int64_t TextId(std::string_view table, std::string_view text, int& code) {
        code = SQLITE_OK;
        if (text.empty()) {
            return 0;
        }
        return FindOrAdd(
            "SELECT id FROM " + std::string(table) + " WHERE text = ?1",
            "INSERT INTO " + std::string(table) + " (text) VALUES (?1)",
            [&](sql::Statement& statement) { statement.Bind(1, text); }, code);
    }

    static void BindRequest(sql::Statement& statement, const ranking::RankRequest& request) {
        statement.Bind(1, SourceName(request.source));
        statement.Bind(2, request.keyword);
        statement.Bind(3, request.listAddress);
        statement.Bind(4, OrderName(request.order));
        statement.Bind(5, MatchName(request.match));
        statement.Bind(6, request.condition);
        statement.Bind(7, ModeName(request.mode));
        statement.Bind(8, request.pageText);
        statement.Bind(9, int64_t{request.pageCount});
        statement.Bind(10, request.area);
    }

    int64_t RequestId(const ranking::RankRequest& request, int& code) {
        const int64_t id = FindOrAdd(
            "SELECT id FROM requests WHERE source = ?1 AND keyword = ?2 AND "
            "list_address = ?3 AND sort_order = ?4 AND match_kind = ?5 AND "
            "condition = ?6 AND mode = ?7 AND page_text = ?8 AND page_count = ?9 AND area = ?10",
            "INSERT INTO requests (source, keyword, list_address, sort_order, "
            "match_kind, condition, mode, page_text, page_count, area) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            [&](sql::Statement& statement) { BindRequest(statement, request); }, code);
        if (code != SQLITE_OK) {
            return 0;
        }
        requests[id] = request;
        return id;
    }

    // Whether an equal record is stored already (see RecordAll).
    bool Exists(const CheckRecord& record, int64_t requestId, int64_t linkId, int& code) {
        sql::Statement select(
            handle(),
            "SELECT 1 FROM checks WHERE checked_utc = ?1 AND front_end = ?2 AND request_id = ?3 "
            "AND outcome = ?4 AND page = ?5 AND position = ?6 AND overall_rank = ?7 AND "
            "link_id IS ?8 LIMIT 1",
            true);
        if ((code = select.code()) != SQLITE_OK) {
            return false;
        }
        select.Bind(1, record.time.utcSeconds);
        select.Bind(2, FrontEndName(record.frontEnd));
        select.Bind(3, requestId);
        select.Bind(4, ranking::OutcomeName(record.outcome));
        select.Bind(5, int64_t{record.page});
        select.Bind(6, int64_t{record.position});
        select.Bind(7, record.overallRank);
        if (linkId != 0) {
            select.Bind(8, linkId);
        } else {
            select.BindNull(8);
        }
        code = select.Step();
        const bool found = code == SQLITE_ROW;
        code = (code == SQLITE_ROW || code == SQLITE_DONE) ? SQLITE_OK : code;
        return found;
    }

    // Adds one record inside the caller's transaction; false when it was
    // left out as a duplicate.
    bool Insert(const CheckRecord& record, bool skipExisting, int& code) {
        const int64_t requestId = RequestId(record.request, code);
        if (code != SQLITE_OK) {
            return false;
        }
        const int64_t linkId = TextId("links", record.link, code);
        if (code != SQLITE_OK) {
            return false;
        }
        if (skipExisting && (Exists(record, requestId, linkId, code) || code != SQLITE_OK)) {
            return false;
        }
        const int64_t titleId = TextId("titles", record.title, code);
        if (code != SQLITE_OK) {
            return false;
        }
        sql::Statement insert(
            handle(),
            "INSERT INTO checks (checked_utc, utc_offset, front_end, request_id, outcome, page, "
            "page_text, position, overall_rank, page_products, pages_read, title_id, link_id, ad, "
            "kind, reason, engine) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
            "?14, ?15, ?16, ?17)",
            true);
        if ((code = insert.code()) != SQLITE_OK) {
            return false;
        }
        insert.Bind(1, record.time.utcSeconds);
        insert.Bind(2, int64_t{record.time.utcOffsetSeconds});
        insert.Bind(3, FrontEndName(record.frontEnd));
        insert.Bind(4, requestId);
        insert.Bind(5, ranking::OutcomeName(record.outcome));
        insert.Bind(6, int64_t{record.page});
        insert.Bind(7, record.pageText);
        insert.Bind(8, int64_t{record.position});
        insert.Bind(9, record.overallRank);
        insert.Bind(10, int64_t{record.pageProducts});
        insert.Bind(11, int64_t{record.pagesRead});
        titleId != 0 ? insert.Bind(12, titleId) : insert.BindNull(12);
        linkId != 0 ? insert.Bind(13, linkId) : insert.BindNull(13);
        insert.Bind(14, record.ad);
        insert.Bind(15, record.kind);
        insert.Bind(16, record.reason);
        insert.Bind(17, record.engine);
        code = insert.Step();
        if (code != SQLITE_DONE) {
            return false;
        }
        code = SQLITE_OK;
        if (!record.listed.empty()) {
            InsertListed(sqlite3_last_insert_rowid(handle()), record.listed, code);
        }
        return code == SQLITE_OK;
    }

    // The id of the row holding `value`, found with `find` or added with
    // `add` (both take it as ?1); 0 for an empty value, kept as NULL.
    static int64_t IdOf(sql::Statement& find, sql::Statement& add, std::string_view value,
                        sqlite3* db, int& code) {
        if (value.empty()) {
            return 0;
        }
        find.Reset();
        find.Bind(1, value);
        code = find.Step();
        if (code == SQLITE_ROW) {
            code = SQLITE_OK;
            return find.Integer(0);
        }
        if (code != SQLITE_DONE) {
            return 0;
        }
        add.Reset();
        add.Bind(1, value);
        code = add.Step();
        if (code != SQLITE_DONE) {
            return 0;
        }
        code = SQLITE_OK;
        return sqlite3_last_insert_rowid(db);
    }

    // The products of the pages the check `checkId` read, inside the
    // caller's transaction. Each statement is prepared once for the list: a
    // walk of fifty pages is three thousand rows.
    void InsertListed(int64_t checkId, const std::vector<ranking::ListedProduct>& listed,
                      int& code) {
        sql::Statement findTitle(handle(), "SELECT id FROM titles WHERE text = ?1");
        sql::Statement addTitle(handle(), "INSERT INTO titles (text) VALUES (?1)");
        sql::Statement findProduct(handle(), "SELECT id FROM products WHERE sku = ?1");
        sql::Statement addProduct(handle(), "INSERT INTO products (sku) VALUES (?1)");
        // A page read twice in one check (it cannot be, but a list is not
        // worth failing the record over) keeps its first rows.
        sql::Statement insert(handle(),
                              "INSERT OR IGNORE INTO listed (check_id, page, position, rank, "
                              "product_id, title_id, ad) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (const sql::Statement* statement :
             {&findTitle, &addTitle, &findProduct, &addProduct, &insert}) {
            if ((code = statement->code()) != SQLITE_OK) {
                return;
            }
        }
        for (const ranking::ListedProduct& product : listed) {
            const int64_t productId = IdOf(findProduct, addProduct, product.sku, handle(), code);
            if (code != SQLITE_OK) {
                return;
            }
            const int64_t titleId = IdOf(findTitle, addTitle, product.title, handle(), code);
            if (code != SQLITE_OK) {
                return;
            }
            insert.Reset();
            insert.Bind(1, checkId);
            insert.Bind(2, int64_t{product.page});
            insert.Bind(3, int64_t{product.position});
            insert.Bind(4, product.rank);
            productId != 0 ? insert.Bind(5, productId) : insert.BindNull(5);
            titleId != 0 ? insert.Bind(6, titleId) : insert.BindNull(6);
            insert.Bind(7, int64_t{product.ad ? 1 : 0});
            code = insert.Step();
            if (code != SQLITE_DONE) {
                return;
            }
            code = SQLITE_OK;
        }
    }

    // The list of the check `checkId`, in the order it was read; none for a
    // check kept before lists were, or one that read no products.
    int ReadListed(int64_t checkId, std::vector<ranking::ListedProduct>& listed) const {
        if (version < 4) {
            return SQLITE_OK;
        }
        sql::Statement select(
            handle(),
            "SELECT l.page, l.position, l.rank, p.sku, t.text, l.ad FROM listed l "
            "LEFT JOIN products p ON p.id = l.product_id LEFT JOIN titles t ON "
            "t.id = l.title_id WHERE l.check_id = ?1 ORDER BY l.page, l.position");
        if (select.code() != SQLITE_OK) {
            return select.code();
        }
        select.Bind(1, checkId);
        int code = SQLITE_OK;
        while ((code = select.Step()) == SQLITE_ROW) {
            listed.push_back({static_cast<int32_t>(select.Integer(0)),
                              static_cast<int>(select.Integer(1)), select.Integer(2),
                              select.Text(3), select.Text(4), select.Integer(5) != 0});
        }
        return code == SQLITE_DONE ? SQLITE_OK : code;
    }

    // The request stored under `id`, read once.
    const ranking::RankRequest* Request(int64_t id, int& code) const {
        code = SQLITE_OK;
        if (const auto known = requests.find(id); known != requests.end()) {
            return &known->second;
        }
        // A store read at an older schema has no areas: the marketplace's own.
        sql::Statement select(handle(), std::string("SELECT source, keyword, list_address, "
                                                    "sort_order, match_kind, condition, mode, "
                                                    "page_text, page_count, ") +
                                            (version < 5 ? "''" : "area") +
                                            " FROM requests WHERE id = ?");
        if ((code = select.code()) != SQLITE_OK) {
            return nullptr;
        }
        select.Bind(1, id);
        code = select.Step();
        if (code != SQLITE_ROW) {
            code = code == SQLITE_DONE ? SQLITE_CORRUPT : code;
            return nullptr;
        }
        code = SQLITE_OK;
        ranking::RankRequest request;
        request.source = SourceFromName(select.Text(0)).value_or(ranking::RankSource{});
        request.keyword = select.Text(1);
        request.listAddress = select.Text(2);
        request.order = OrderFromName(select.Text(3)).value_or(ranking::SearchOrder{});
        request.match = MatchFromName(select.Text(4)).value_or(ranking::MatchKind{});
        request.condition = select.Text(5);
        request.mode = ModeFromName(select.Text(6)).value_or(ranking::RankMode{});
        request.pageText = select.Text(7);
        request.pageCount = static_cast<int32_t>(select.Integer(8));
        request.area = select.Text(9);
        return &requests.emplace(id, std::move(request)).first->second;
    }

    // A record from a row of kRecordColumns.
    bool ReadRecord(const sql::Statement& row, CheckRecord& record, int& code) const {
        const ranking::RankRequest* request = Request(row.Integer(4), code);
        if (request == nullptr) {
            return false;
        }
        record.id = row.Integer(0);
        record.time.utcSeconds = row.Integer(1);
        record.time.utcOffsetSeconds = static_cast<int32_t>(row.Integer(2));
        // A front end or outcome a later version added reads as the nearest
        // this version knows, never as a found rank.
        record.frontEnd = FrontEndFromName(row.Text(3)).value_or(FrontEnd::Window);
        record.request = *request;
        record.outcome = OutcomeFromName(row.Text(5)).value_or(ranking::Outcome::Failed);
        record.page = static_cast<int32_t>(row.Integer(6));
        record.pageText = row.Text(7);
        record.position = static_cast<int>(row.Integer(8));
        record.overallRank = row.Integer(9);
        record.pageProducts = static_cast<int>(row.Integer(10));
        record.pagesRead = static_cast<int>(row.Integer(11));
        record.title = row.Text(12);
        record.link = row.Text(13);
        record.ad = row.IsNull(14) ? std::nullopt : std::optional<bool>(row.Integer(14) != 0);
        record.kind = row.Text(15);
        record.reason = row.Text(16);
        record.engine = row.Text(17);
        return true;
    }

    // Every row `select` gives, appended to `records`.
    int ReadAll(sql::Statement& select, std::vector<CheckRecord>& records) const {
        int code = SQLITE_OK;
        while ((code = select.Step()) == SQLITE_ROW) {
            CheckRecord& record = records.emplace_back();
            if (!ReadRecord(select, record, code)) {
                return code;
            }
        }
        return code == SQLITE_DONE ? SQLITE_OK : code;
    }

    StoreResult<TrackedCheck> FindTracked(std::string_view name,
                                          int64_t* requestId = nullptr) const {
        StoreResult<TrackedCheck> result;
        sql::Statement select(handle(), "SELECT id, request_id, " + TrackedColumns(version) +
                                            " FROM tracked WHERE name = ?");
        if (select.code() != SQLITE_OK) {
            result.status = Fail(select.code());
            return result;
        }
        select.Bind(1, name);
        const int code = select.Step();
        if (code == SQLITE_DONE) {
            result.status = Problem(StoreProblem::NoSuchName, std::string(name));
            return result;
        }
        if (code != SQLITE_ROW) {
            result.status = Fail(code);
            return result;
        }
        int requestCode = SQLITE_OK;
        const ranking::RankRequest* request = Request(select.Integer(1), requestCode);
        if (request == nullptr) {
            result.status = Fail(requestCode);
            return result;
        }
        result.value = TrackedOfRow(select.Integer(0), std::string(name), *request, select, 2);
        if (requestId != nullptr) {
            *requestId = select.Integer(1);
        }
        return result;
    }

    // Makes a store opened for writing ready: its log (WAL) and its schema
    // brought up to date. Where the log cannot be made beside it, a write is
    // tried and rolled back, so that a folder that refuses the journal as
    // well is found now and not at the first record.
    StoreStatus PrepareForWriting() {
        // WAL lets the window and a scheduled check write side by side;
        // NORMAL sync loses no committed record when a process is killed.
        std::string mode;
        {
            sql::Statement journal(handle(), "PRAGMA journal_mode = WAL");
            if (journal.code() == SQLITE_OK && journal.Step() == SQLITE_ROW) {
                mode = journal.Text(0);
            }
        }
        sql::Execute(handle(), "PRAGMA synchronous = NORMAL");
        if (version < kSchemaVersion) {
            return Migrate();
        }
        if (mode != "wal") {
            int code = sql::Execute(handle(), "BEGIN IMMEDIATE");
            if (code == SQLITE_OK) {
                code = sql::Execute(handle(), "PRAGMA user_version = " + std::to_string(version));
                sql::Execute(handle(), "ROLLBACK");
            }
            // A store another program is writing is writable all the same.
            if (ReadingMaySurvive(code)) {
                return Fail(code);
            }
        }
        return {};
    }

    // Brings the schema to kSchemaVersion. The version is read again once the
    // write lock is held: another program may have migrated meanwhile.
    StoreStatus Migrate() {
        return Write([&]() -> StoreStatus {
            int code = SQLITE_OK;
            const auto current = sql::QueryInteger(handle(), "PRAGMA user_version", code);
            if (!current) {
                return Fail(code);
            }
            version = static_cast<int>(*current);
            if (version == 0) {
                const auto tables = sql::QueryInteger(
                    handle(), "SELECT count(*) FROM sqlite_schema WHERE type = 'table'", code);
                if (!tables) {
                    return Fail(code);
                }
                if (*tables > 0) {
                    return Problem(StoreProblem::Damaged,
                                   path.string() + ": a database, but not a check store");
                }
            }
            for (int step = version; step < kSchemaVersion; ++step) {
                code = sql::Execute(handle(), kMigrations[step]);
                if (code != SQLITE_OK) {
                    return Fail(code);
                }
            }
            if (version < kSchemaVersion) {
                code = sql::Execute(handle(),
                                    "PRAGMA user_version = " + std::to_string(kSchemaVersion));
                if (code != SQLITE_OK) {
                    return Fail(code);
                }
                version = kSchemaVersion;
            }
            return {};
        });
    }
};

namespace {

struct Attempt {
    std::unique_ptr<CheckStore::Impl> impl;
    int code = SQLITE_OK;
    std::string message;
};

// Whether what was opened is a check store, or an empty file that becomes
// one; another program's database (tables, but no version) is Damaged. An
// empty file that may only be read is a store without records: its tables
// are made in memory, so that reading it finds nothing rather than failing.
std::optional<StoreStatus> Inspect(CheckStore::Impl& impl) {
    if (impl.version != 0) {
        return std::nullopt;
    }
    sqlite3* db = impl.handle();
    // The version is read again with the tables, in one read transaction: a
    // program creating the store right now commits its tables and its
    // version together, and two separate reads could see the tables without
    // the version.
    int code = SQLITE_OK;
    sql::Execute(db, "BEGIN");
    const auto version = sql::QueryInteger(db, "PRAGMA user_version", code);
    const auto tables =
        version
            ? sql::QueryInteger(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'", code)
            : std::nullopt;
    sql::Execute(db, "COMMIT");
    if (version) {
        impl.version = static_cast<int>(*version);
        impl.readOnly = impl.readOnly || impl.version > kSchemaVersion;
    }
    if (!tables) {
        return Problem(ProblemOf(code), sql::ErrorText(db));
    }
    if (impl.version == 0 && *tables > 0) {
        return Problem(StoreProblem::Damaged,
                       impl.path.string() + ": a database, but not a check store");
    }
    if (impl.version == 0 && impl.readOnly) {
        sql::Connection memory;
        std::string message;
        code = sql::Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, memory, message);
        for (std::size_t step = 0; code == SQLITE_OK && step < std::size(kMigrations); ++step) {
            code = sql::Execute(memory.get(), kMigrations[step]);
        }
        if (code != SQLITE_OK) {
            return Problem(ProblemOf(code),
                           message.empty() ? sql::ErrorText(memory.get()) : message);
        }
        impl.db = std::move(memory);
    }
    return std::nullopt;
}

// Every call of the store answers with a status, never an exception: whatever
// `body` throws (out of memory, mostly) becomes Failed and leaves no
// transaction open. A call that did not succeed hands back no half-read value.
template <typename T, typename Body>
StoreResult<T> Guarded(CheckStore::Impl& impl, Body&& body) noexcept {
    StoreResult<T> result;
    try {
        result.status = body(result.value);
    } catch (const std::exception& error) {
        if (sqlite3_get_autocommit(impl.handle()) == 0) {
            sql::Execute(impl.handle(), "ROLLBACK");
        }
        result.status = Problem(StoreProblem::Failed, error.what());
    }
    if (!result.ok()) {
        result.value = T{};
    }
    return result;
}

template <typename Body>
StoreStatus GuardedStatus(CheckStore::Impl& impl, Body&& body) noexcept {
    struct Nothing {};
    return Guarded<Nothing>(impl, [&](Nothing&) { return body(); }).status;
}

}  // namespace

CheckStore::CheckStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CheckStore::~CheckStore() = default;

OpenedStore CheckStore::Open(const fs::path& path, const OpenOptions& options) {
    OpenedStore opened;
    try {
        // Checked before SQLite touches anything at the path.
        if (std::optional<StoreStatus> refused = NotAStoreFile(path)) {
            opened.status = std::move(*refused);
            return opened;
        }
        std::error_code error;
        if (!options.readOnly && path.has_parent_path() && !fs::exists(path, error)) {
            fs::create_directories(path.parent_path(), error);
        }

        // Opens `file` with `flags` and reads the schema version; nothing is written.
        auto attempt = [&](const fs::path& file, int flags, std::string_view parameters) {
            Attempt result;
            result.impl = std::make_unique<Impl>();
            result.impl->path = path;
            result.code = sql::Open(FileUri(file, parameters), flags | SQLITE_OPEN_NOMUTEX,
                                    result.impl->db, result.message);
            if (result.code != SQLITE_OK) {
                return result;
            }
            sqlite3* db = result.impl->handle();
            sqlite3_busy_timeout(db, options.busyTimeoutMs);
            const auto version = sql::QueryInteger(db, "PRAGMA user_version", result.code);
            if (!version) {
                result.message = sql::ErrorText(db);
                return result;
            }
            result.impl->version = static_cast<int>(*version);
            result.impl->readOnly = (flags & SQLITE_OPEN_READONLY) != 0 ||
                                    sqlite3_db_readonly(db, "main") == 1 ||
                                    result.impl->version > kSchemaVersion;
            return result;
        };
        // A store we may only read: a read-only file, folder or file system,
        // or a newer schema. Where not even the shared-memory file of a WAL
        // store can be made, immutable mode reads the main file alone; a log
        // with writes not yet in the main file is then read from a private
        // copy, so that no record is missing.
        auto readOnlyAttempt = [&]() {
            Attempt result = attempt(path, SQLITE_OPEN_READONLY, "");
            if (!ReadingMaySurvive(result.code)) {
                return result;
            }
            if (!LogHoldsWrites(path)) {
                return attempt(path, SQLITE_OPEN_READONLY, "immutable=1");
            }
            std::string message;
            const fs::path folder = CopyWithLog(path, message);
            if (folder.empty()) {
                result.message += "; " + message;
                return result;
            }
            Attempt copied = attempt(folder / path.filename(), SQLITE_OPEN_READONLY, "");
            if (copied.impl) {
                copied.impl->privateCopy = folder;  // removed with the store from now on
            } else {
                fs::remove_all(folder, error);
            }
            return copied;
        };
        Attempt result = options.readOnly
                             ? readOnlyAttempt()
                             : attempt(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "");
        // Writing failed for a reason reading may get past. When reading
        // fails too, the first failure is told: it says what is wrong.
        if (!options.readOnly && (ReadingMaySurvive(result.code) ||
                                  (result.code == SQLITE_OK && result.impl->readOnly))) {
            Attempt reading = readOnlyAttempt();
            if (reading.code == SQLITE_OK || result.code == SQLITE_OK) {
                result = std::move(reading);
            }
        }
        if (result.code != SQLITE_OK) {
            opened.status = Problem(ProblemOf(result.code), path.string() + ": " + result.message);
            return opened;
        }
        // Another program's database is left exactly as it is: checked
        // before anything, even the journal mode, is changed.
        if (std::optional<StoreStatus> problem = Inspect(*result.impl)) {
            opened.status = std::move(*problem);
            return opened;
        }
        if (!result.impl->readOnly) {
            StoreStatus status = result.impl->PrepareForWriting();
            if (!status.ok()) {
                // Not even the journal can be made, or the file system
                // turned read-only: the records can still be read.
                const bool readable = status.problem == StoreProblem::ReadOnly ||
                                      status.problem == StoreProblem::CannotOpen;
                result = readable ? readOnlyAttempt() : Attempt{{}, SQLITE_ERROR, {}};
                if (result.code != SQLITE_OK) {
                    opened.status = std::move(status);
                    return opened;
                }
                if (std::optional<StoreStatus> problem = Inspect(*result.impl)) {
                    opened.status = std::move(*problem);
                    return opened;
                }
            }
        }
        Impl& impl = *result.impl;
        sql::Execute(impl.handle(), "PRAGMA foreign_keys = ON");
        if (impl.version > kSchemaVersion) {
            opened.status =
                Problem(StoreProblem::NewerSchema,
                        path.string() + ": schema version " + std::to_string(impl.version) +
                            ", this build reads " + std::to_string(kSchemaVersion));
        } else if (impl.readOnly) {
            impl.unwritable = WhyUnwritable(path);
            opened.status = impl.WritableOrProblem();
        }
        opened.store.reset(new CheckStore(std::move(result.impl)));
    } catch (const std::exception& error) {
        opened.store.reset();
        opened.status = Problem(StoreProblem::Failed, error.what());
    }
    return opened;
}

const fs::path& CheckStore::Path() const {
    return impl_->path;
}
bool CheckStore::ReadOnly() const {
    return impl_->readOnly;
}
int CheckStore::SchemaVersion() const {
    return impl_->version;
}

StoreResult<int64_t> CheckStore::DataVersion() const noexcept {
    return Guarded<int64_t>(*impl_, [&](int64_t& version) -> StoreStatus {
        int code = SQLITE_OK;
        const auto value = sql::QueryInteger(impl_->handle(), "PRAGMA data_version", code);
        if (!value) {
            return impl_->Fail(code);
        }
        version = *value;
        return {};
    });
}

StoreStatus CheckStore::Record(const CheckRecord& record) noexcept {
    return RecordAll(std::span<const CheckRecord>(&record, 1)).status;
}

StoreResult<int> CheckStore::RecordAll(std::span<const CheckRecord> records,
                                       bool skipExisting) noexcept {
    return Guarded<int>(*impl_, [&](int& added) -> StoreStatus {
        return impl_->Write([&]() -> StoreStatus {
            for (const CheckRecord& record : records) {
                int code = SQLITE_OK;
                if (impl_->Insert(record, skipExisting, code)) {
                    ++added;
                }
                if (code != SQLITE_OK) {
                    return impl_->Fail(code);
                }
            }
            return {};
        });
    });
}

StoreResult<std::vector<CheckRecord>> CheckStore::Records(
    const RecordFilter& filter) const noexcept {
    return Guarded<std::vector<CheckRecord>>(
        *impl_, [&](std::vector<CheckRecord>& records) -> StoreStatus {
            std::string query = "SELECT " + RecordColumns(impl_->version) + "WHERE 1";
            int64_t requestId = 0;
            if (filter.trackedName) {
                auto tracked = impl_->FindTracked(*filter.trackedName, &requestId);
                if (!tracked.ok()) {
                    return std::move(tracked.status);
                }
                query += SameSeriesClause(impl_->version);
                if (filter.trackedRunsOnly) {
                    query += kTrackedRunsOnly;
                }
            }
            if (filter.sinceUtc) {
                query += " AND c.checked_utc >= ?2";
            }
            if (filter.untilUtc) {
                query += " AND c.checked_utc < ?3";
            }
            query += " ORDER BY c.checked_utc, c.id";
            sql::Statement select(impl_->handle(), query);
            if (select.code() != SQLITE_OK) {
                return impl_->Fail(select.code());
            }
            if (filter.trackedName) {
                select.Bind(1, requestId);
            }
            if (filter.sinceUtc) {
                select.Bind(2, *filter.sinceUtc);
            }
            if (filter.untilUtc) {
                select.Bind(3, *filter.untilUtc);
            }
            // Sized first: a record is a few hundred bytes, and years of them
            // would otherwise be moved on every growth.
            const std::string countQuery =
                "SELECT count(*) FROM checks c" +
                query.substr(query.find(" WHERE 1"),
                             query.find(" ORDER BY") - query.find(" WHERE 1"));
            sql::Statement count(impl_->handle(), countQuery);
            if (count.code() == SQLITE_OK) {
                if (filter.trackedName) {
                    count.Bind(1, requestId);
                }
                if (filter.sinceUtc) {
                    count.Bind(2, *filter.sinceUtc);
                }
                if (filter.untilUtc) {
                    count.Bind(3, *filter.untilUtc);
                }
                if (count.Step() == SQLITE_ROW) {
                    records.reserve(static_cast<std::size_t>(count.Integer(0)));
                }
            }
            const int code = impl_->ReadAll(select, records);
            return code == SQLITE_OK ? StoreStatus{} : impl_->Fail(code);
        });
}

StoreResult<std::vector<CheckRecord>> CheckStore::LatestListed(
    std::string_view name, int count, bool trackedRunsOnly) const noexcept {
    return Guarded<std::vector<CheckRecord>>(
        *impl_, [&](std::vector<CheckRecord>& records) -> StoreStatus {
            int64_t requestId = 0;
            auto tracked = impl_->FindTracked(name, &requestId);
            if (!tracked.ok()) {
                return std::move(tracked.status);
            }
            if (impl_->version < 4 || count <= 0) {
                return {};
            }
            // One read transaction: the lists belong to the records read.
            int code = sql::Execute(impl_->handle(), "BEGIN");
            if (code != SQLITE_OK) {
                return impl_->Fail(code);
            }
            sql::Statement select(
                impl_->handle(), "SELECT " + RecordColumns(impl_->version) + "WHERE 1" +
                                     SameSeriesClause(impl_->version) +
                                     (trackedRunsOnly ? std::string(kTrackedRunsOnly) : "") +
                                     " AND EXISTS (SELECT 1 FROM listed x WHERE x.check_id = c.id) "
                                     "ORDER BY c.checked_utc DESC, c.id DESC LIMIT ?2");
            code = select.code();
            if (code == SQLITE_OK) {
                select.Bind(1, requestId);
                select.Bind(2, int64_t{count});
                code = impl_->ReadAll(select, records);
            }
            for (std::size_t i = 0; code == SQLITE_OK && i < records.size(); ++i) {
                code = impl_->ReadListed(records[i].id, records[i].listed);
            }
            StoreStatus status = code == SQLITE_OK ? StoreStatus{} : impl_->Fail(code);
            sql::Execute(impl_->handle(), "COMMIT");
            return status;
        });
}

StoreResult<std::vector<CompetitorHistory>> CheckStore::CompetitorRanks(
    std::string_view name, std::span<const std::string> skus, bool trackedRunsOnly) const noexcept {
    return Guarded<std::vector<CompetitorHistory>>(
        *impl_, [&](std::vector<CompetitorHistory>& histories) -> StoreStatus {
            int64_t requestId = 0;
            auto tracked = impl_->FindTracked(name, &requestId);
            if (!tracked.ok()) {
                return std::move(tracked.status);
            }
            for (const std::string& sku : skus) {
                histories.push_back({sku, {}});
            }
            if (impl_->version < 4 || skus.empty()) {
                return {};
            }
            int code = sql::Execute(impl_->handle(), "BEGIN");
            if (code != SQLITE_OK) {
                return impl_->Fail(code);
            }
            // The product's own index finds its rows; the series narrows them.
            sql::Statement select(
                impl_->handle(),
                "SELECT c.id, c.checked_utc, c.utc_offset, l.rank, l.page, l.position, l.ad, "
                "t.text FROM products p JOIN listed l ON l.product_id = p.id JOIN checks c ON "
                "c.id = l.check_id LEFT JOIN titles t ON t.id = l.title_id WHERE p.sku = ?2" +
                    SameSeriesClause(impl_->version) +
                    (trackedRunsOnly ? std::string(kTrackedRunsOnly) : "") +
                    " ORDER BY c.checked_utc, c.id, l.rank");
            code = select.code();
            for (std::size_t i = 0; code == SQLITE_OK && i < histories.size(); ++i) {
                select.Reset();
                select.Bind(1, requestId);
                select.Bind(2, histories[i].sku);
                int64_t lastCheck = 0;
                while ((code = select.Step()) == SQLITE_ROW) {
                    if (select.Integer(0) == lastCheck) {
                        continue;  // a second listing in the same check
                    }
                    lastCheck = select.Integer(0);
                    histories[i].points.push_back(
                        {{select.Integer(1), static_cast<int32_t>(select.Integer(2))},
                         select.Integer(3),
                         static_cast<int32_t>(select.Integer(4)),
                         static_cast<int>(select.Integer(5)),
                         select.Integer(6) != 0,
                         select.Text(7)});
                }
                code = code == SQLITE_DONE ? SQLITE_OK : code;
            }
            StoreStatus status = code == SQLITE_OK ? StoreStatus{} : impl_->Fail(code);
            sql::Execute(impl_->handle(), "COMMIT");
            return status;
        });
}

StoreResult<TrackedCheck> CheckStore::AddTracked(std::string_view name,
                                                 const ranking::RankRequest& request) noexcept {
    if (name.empty()) {
        return {{}, Problem(StoreProblem::EmptyName, "")};
    }
    return Guarded<TrackedCheck>(*impl_, [&](TrackedCheck& added) -> StoreStatus {
        return impl_->Write([&]() -> StoreStatus {
            int code = SQLITE_OK;
            const int64_t requestId = impl_->RequestId(request, code);
            if (code != SQLITE_OK) {
                return impl_->Fail(code);
            }
            sql::Statement insert(impl_->handle(),
                                  "INSERT INTO tracked (name, request_id, added_utc) "
                                  "VALUES (?, ?, ?) ON CONFLICT (name) DO NOTHING");
            if (insert.code() != SQLITE_OK) {
                return impl_->Fail(insert.code());
            }
            insert.Bind(1, name);
            insert.Bind(2, requestId);
            insert.Bind(3, Now().utcSeconds);
            code = insert.Step();
            if (code != SQLITE_DONE) {
                return impl_->Fail(code);
            }
            if (sqlite3_changes(impl_->handle()) == 0) {
                return Problem(StoreProblem::NameTaken, std::string(name));
            }
            added.id = sqlite3_last_insert_rowid(impl_->handle());
            added.name = std::string(name);
            added.request = request;
            return {};
        });
    });
}

namespace {

// Runs one statement of the tracked table that must change exactly one row.
template <typename Bind>
StoreStatus ChangeTracked(CheckStore::Impl& impl, std::string_view name, std::string_view sql,
                          Bind&& bind) {
    return impl.Write([&]() -> StoreStatus {
        sql::Statement statement(impl.handle(), sql);
        if (statement.code() != SQLITE_OK) {
            return impl.Fail(statement.code());
        }
        const StoreStatus bound = bind(statement);
        if (!bound.ok()) {
            return bound;
        }
        const int code = statement.Step();
        if (code != SQLITE_DONE) {
            return (code & 0xff) == SQLITE_CONSTRAINT
                       ? Problem(StoreProblem::NameTaken, sql::ErrorText(impl.handle()))
                       : impl.Fail(code);
        }
        if (sqlite3_changes(impl.handle()) == 0) {
            return Problem(StoreProblem::NoSuchName, std::string(name));
        }
        return {};
    });
}

}  // namespace

StoreStatus CheckStore::RenameTracked(std::string_view name, std::string_view newName) noexcept {
    if (newName.empty()) {
        return Problem(StoreProblem::EmptyName, "");
    }
    return GuardedStatus(*impl_, [&]() -> StoreStatus {
        return ChangeTracked(*impl_, name, "UPDATE tracked SET name = ?2 WHERE name = ?1",
                             [&](sql::Statement& statement) {
                                 statement.Bind(1, name);
                                 statement.Bind(2, newName);
                                 return StoreStatus{};
                             });
    });
}

StoreStatus CheckStore::EditTracked(std::string_view name,
                                    const ranking::RankRequest& request) noexcept {
    return GuardedStatus(*impl_, [&]() -> StoreStatus {
        return ChangeTracked(*impl_, name, "UPDATE tracked SET request_id = ?2 WHERE name = ?1",
                             [&](sql::Statement& statement) {
                                 int code = SQLITE_OK;
                                 const int64_t requestId = impl_->RequestId(request, code);
                                 if (code != SQLITE_OK) {
                                     return impl_->Fail(code);
                                 }
                                 statement.Bind(1, name);
                                 statement.Bind(2, requestId);
                                 return StoreStatus{};
                             });
    });
}

StoreStatus CheckStore::SetTrackedAlerts(std::string_view name, const AlertRules& alerts) noexcept {
    if (alerts.dropPlaces < 0 || alerts.leavesPages < 0 || alerts.failuresInARow < 0) {
        return Problem(StoreProblem::Failed, "an alert setting below 0");
    }
    return GuardedStatus(*impl_, [&]() -> StoreStatus {
        return ChangeTracked(*impl_, name,
                             "UPDATE tracked SET alert_drop = ?2, alert_pages = ?3, "
                             "alert_failures = ?4 WHERE name = ?1",
                             [&](sql::Statement& statement) {
                                 statement.Bind(1, name);
                                 statement.Bind(2, int64_t{alerts.dropPlaces});
                                 statement.Bind(3, int64_t{alerts.leavesPages});
                                 statement.Bind(4, int64_t{alerts.failuresInARow});
                                 return StoreStatus{};
                             });
    });
}

StoreStatus CheckStore::SetTrackedCompetitors(std::string_view name,
                                              std::span<const std::string> skus) noexcept {
    if (skus.size() > kMaxCompetitors) {
        return Problem(StoreProblem::Failed,
                       "more than " + std::to_string(kMaxCompetitors) + " competitors");
    }
    std::string joined;
    for (const std::string& sku : skus) {
        if (sku.empty() || sku.find_first_not_of("0123456789") != std::string::npos) {
            return Problem(StoreProblem::Failed, "not a SKU: " + sku);
        }
        joined += (joined.empty() ? "" : " ") + sku;
    }
    if (impl_->version < 4) {
        return impl_->WritableOrProblem();
    }
    return GuardedStatus(*impl_, [&]() -> StoreStatus {
        return ChangeTracked(*impl_, name, "UPDATE tracked SET competitors = ?2 WHERE name = ?1",
                             [&](sql::Statement& statement) {
                                 statement.Bind(1, name);
                                 statement.Bind(2, joined);
                                 return StoreStatus{};
                             });
    });
}

StoreStatus CheckStore::RemoveTracked(std::string_view name) noexcept {
    return GuardedStatus(*impl_, [&]() -> StoreStatus {
        return ChangeTracked(*impl_, name, "DELETE FROM tracked WHERE name = ?1",
                             [&](sql::Statement& statement) {
                                 statement.Bind(1, name);
                                 return StoreStatus{};
                             });
    });
}

StoreResult<TrackedCheck> CheckStore::FindTracked(std::string_view name) const noexcept {
    return Guarded<TrackedCheck>(*impl_, [&](TrackedCheck& found) -> StoreStatus {
        StoreResult<TrackedCheck> result = impl_->FindTracked(name);
        found = std::move(result.value);
        return std::move(result.status);
    });
}

StoreResult<std::vector<TrackedCheck>> CheckStore::TrackedChecks() const noexcept {
    return Guarded<std::vector<TrackedCheck>>(
        *impl_, [&](std::vector<TrackedCheck>& checks) -> StoreStatus {
            sql::Statement select(impl_->handle(), "SELECT id, name, request_id, " +
                                                       TrackedColumns(impl_->version) +
                                                       " FROM tracked ORDER BY id");
            int code = select.code();
            if (code == SQLITE_OK) {
                while ((code = select.Step()) == SQLITE_ROW) {
                    const ranking::RankRequest* request = impl_->Request(select.Integer(2), code);
                    if (request == nullptr) {
                        break;
                    }
                    checks.push_back(
                        TrackedOfRow(select.Integer(0), select.Text(1), *request, select, 3));
                }
                code = code == SQLITE_DONE ? SQLITE_OK : code;
            }
            return code == SQLITE_OK ? StoreStatus{} : impl_->Fail(code);
        });
}

bool SameSeries(const ranking::RankRequest& a, const ranking::RankRequest& b) {
    // As SameSeriesClause compares them in the store.
    return a.source == b.source && a.keyword == b.keyword && a.listAddress == b.listAddress &&
           a.order == b.order && a.match == b.match && a.condition == b.condition &&
           a.area == b.area;
}

StoreResult<std::vector<TrackedSummary>> CheckStore::TrackedSummaries(
    bool trackedRunsOnly) const noexcept {
    return Guarded<std::vector<TrackedSummary>>(
        *impl_, [&](std::vector<TrackedSummary>& summaries) -> StoreStatus {
            // One read transaction: the list shows one moment of the store.
            int code = sql::Execute(impl_->handle(), "BEGIN");
            if (code != SQLITE_OK) {
                return impl_->Fail(code);
            }
            const std::string which = SameSeriesClause(impl_->version) +
                                      (trackedRunsOnly ? std::string(kTrackedRunsOnly) : "");
            const std::string lastQuery = "SELECT " + RecordColumns(impl_->version) + "WHERE 1" +
                                          which + " ORDER BY c.checked_utc DESC, c.id DESC LIMIT 1";
            const std::string foundQuery =
                "SELECT " + RecordColumns(impl_->version) + "WHERE 1" + which +
                " AND c.outcome = 'found' AND (c.checked_utc, c.id) < (?2, ?3) "
                "ORDER BY c.checked_utc DESC, c.id DESC LIMIT 1";
            sql::Statement tracked(impl_->handle(), "SELECT id, name, request_id, " +
                                                        TrackedColumns(impl_->version) +
                                                        " FROM tracked ORDER BY id");
            sql::Statement last(impl_->handle(), lastQuery);
            sql::Statement found(impl_->handle(), foundQuery);
            code = tracked.code() != SQLITE_OK ? tracked.code()
                   : last.code() != SQLITE_OK  ? last.code()
                                               : found.code();
            while (code == SQLITE_OK && (code = tracked.Step()) == SQLITE_ROW) {
                code = SQLITE_OK;
                const int64_t requestId = tracked.Integer(2);
                const ranking::RankRequest* request = impl_->Request(requestId, code);
                if (request == nullptr) {
                    break;
                }
                TrackedSummary& summary = summaries.emplace_back();
                summary.check =
                    TrackedOfRow(tracked.Integer(0), tracked.Text(1), *request, tracked, 3);
                last.Reset();
                last.Bind(1, requestId);
                code = last.Step();
                if (code == SQLITE_DONE) {
                    code = SQLITE_OK;
                    continue;
                }
                if (code != SQLITE_ROW || !impl_->ReadRecord(last, summary.last.emplace(), code)) {
                    break;
                }
                found.Reset();
                found.Bind(1, requestId);
                found.Bind(2, summary.last->time.utcSeconds);
                found.Bind(3, summary.last->id);
                code = found.Step();
                if (code == SQLITE_ROW) {
                    impl_->ReadRecord(found, summary.lastFound.emplace(), code);
                } else if (code == SQLITE_DONE) {
                    code = SQLITE_OK;
                }
            }
            code = code == SQLITE_DONE ? SQLITE_OK : code;
            // Failed is worked out before the read ends, while SQLite's message is its own.
            StoreStatus status = code == SQLITE_OK ? StoreStatus{} : impl_->Fail(code);
            sql::Execute(impl_->handle(), "COMMIT");
            return status;
        });
}

}  // namespace velmora::tracking
