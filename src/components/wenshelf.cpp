// The record-set wrappers over the database component's SQLite connection.
#include "components/wenshelf.h"

#include "components/vantis_store.h"

#include <sqlite3.h>

#include <vector>

// One table's cursor: OpenAll reads every record of the table in id order,
// the cursor walks that copy, and a change goes to the database and to the copy.
class WenRecordSet {
public:
    // Table and column names go into the SQL as they are, so they must be fixed names from the
    // program. The column pointers are kept, not their text, and must outlive the record set;
    // string literals do.
    WenRecordSet(const char* table, std::vector<const char*> columns) : m_table(table), m_columns(std::move(columns)) {}
    ~WenRecordSet() { Unbind(); }

    // QueryInterface adds a reference that Unbind gives back. With no database open the result is
    // -1, but the store stays bound, and OpenAll works once the database has been opened.
    std::int32_t Bind(IVantisDatabase* database)
    {
        Unbind();
        void* store = nullptr;
        if (!database || FAILED(database->QueryInterface(IID_IVantisStore, &store)))
            return -1;
        m_store = static_cast<IVantisStore*>(store);
        return m_store->Handle() ? 0 : -1;
    }

    // May be called repeatedly or without a Bind. The copied rows go as well, so the cursor has no
    // record afterwards.
    std::int32_t Unbind()
    {
        m_rows.clear();
        m_at = 0;
        if (m_store)
            m_store->Release();
        m_store = nullptr;
        return 0;
    }

    // For packages the statement is "SELECT id, title, artist, path FROM packages ORDER BY id".
    // The old copy is dropped first, so a failure to prepare leaves the set empty.
    std::int32_t OpenAll()
    {
        m_rows.clear();
        m_at = 0;
        sqlite3* db = Db();
        if (!db)
            return -1;
        std::string sql = "SELECT id";
        for (const char* column : m_columns)
            sql += std::string(", ") + column;
        sql += " FROM " + m_table + " ORDER BY id";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return -1;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Row row{sqlite3_column_int64(statement, 0), {}};
            for (int i = 0; i < int(m_columns.size()); ++i) {
                // Result column 0 is the id, so property columns start at 1. SQLite's text is
                // valid only until the next step and is therefore copied; numbers arrive as text,
                // and NULL becomes "".
                const unsigned char* text = sqlite3_column_text(statement, i + 1);
                row.values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            m_rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return 0;
    }

    // Gives 1 while the cursor stands on a record and 0 once it is past the last one or the set is
    // empty: a loop goes on as long as the result is 1.
    std::int32_t IsEOF() const { return m_at < m_rows.size() ? 1 : 0; }

    // Stops one place behind the last record; further calls change nothing and still return 0.
    std::int32_t MoveNext()
    {
        if (m_at < m_rows.size())
            ++m_at;
        return 0;
    }

    // The column is not checked here; GetProperty does that before it calls. Without a current
    // record the value is emptied and the result is -1.
    std::int32_t Get(int column, std::string& value) const
    {
        value.clear();
        if (m_at >= m_rows.size())
            return -1;
        value = m_rows[m_at].values[column];
        return 0;
    }

    // Column 1 of contents runs "UPDATE contents SET artist = ? WHERE id = ?". BeginChanges comes
    // first, so that the update joins the transaction that Close commits. A refused update leaves
    // that transaction open, with its earlier changes.
    std::int32_t Set(int column, const std::string& value)
    {
        sqlite3* db = Db();
        if (!db || m_at >= m_rows.size() || !m_store->BeginChanges())
            return -1;
        const std::string sql = "UPDATE " + m_table + " SET " + m_columns[column] + " = ? WHERE id = ?";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return -1;
        sqlite3_bind_text(statement, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, m_rows[m_at].id);
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        if (!done)
            return -1;
        // Only after the database took the value, so that a failed update leaves the copy as it
        // was.
        m_rows[m_at].values[column] = value;
        return 0;
    }

private:
    struct Row {
        sqlite3_int64 id;
        std::vector<std::string> values;
    };

    // Asked anew for each operation, because closing the database makes an earlier handle invalid.
    sqlite3* Db() const { return m_store ? m_store->Handle() : nullptr; }

    std::string m_table;
    std::vector<const char*> m_columns;
    IVantisStore* m_store = nullptr;
    std::vector<Row> m_rows;
    std::size_t m_at = 0;
};

namespace {

// Properties of a record set, in the order of their numbers from 200.
const std::vector<const char*> kContentsColumns = {"title", "artist", "album", "path", "track"};
// The order decides the property numbers: 202 is path here but album in contents.
const std::vector<const char*> kPackagesColumns = {"title", "artist", "path"};
// Property 203 of contents is column 203 - 200 = 3, path.
constexpr std::int32_t kFirstProperty = 200;

}  // namespace

CWenRecordSet::CWenRecordSet(const char* table, const std::vector<const char*>& columns)
    : m_set(std::make_unique<WenRecordSet>(table, columns)), m_properties(columns.size())
{
}

// Defined here, where WenRecordSet is complete, as std::unique_ptr needs to delete it.
CWenRecordSet::~CWenRecordSet() = default;

std::int32_t CWenRecordSet::Initialize(IVantisDatabase* database)
{
    return m_set->Bind(database);
}

std::int32_t CWenRecordSet::Uninitialize()
{
    return m_set->Unbind();
}

std::int32_t CWenRecordSet::OpenAll()
{
    return m_set->OpenAll();
}

std::int32_t CWenRecordSet::IsEOF()
{
    return m_set->IsEOF();
}

std::int32_t CWenRecordSet::MoveNext()
{
    return m_set->MoveNext();
}

std::int32_t CWenRecordSet::GetProperty(std::int32_t property, std::string& value)
{
    const std::int32_t column = property - kFirstProperty;
    // WenRecordSet indexes its columns unchecked, so this range test must come before it. For
    // packages, 200 to 202 pass and 203 is refused.
    if (column < 0 || std::size_t(column) >= m_properties) {
        value.clear();
        return -1;
    }
    return m_set->Get(column, value);
}

// Same numbering and range as GetProperty. The change applies to the current record and becomes
// permanent when the database is closed.
std::int32_t CWenRecordSet::SetProperty(std::int32_t property, const std::string& value)
{
    const std::int32_t column = property - kFirstProperty;
    if (column < 0 || std::size_t(column) >= m_properties)
        return -1;
    return m_set->Set(column, value);
}

CWenContents::CWenContents() : CWenRecordSet("contents", kContentsColumns) {}

CWenPackages::CWenPackages() : CWenRecordSet("packages", kPackagesColumns) {}
