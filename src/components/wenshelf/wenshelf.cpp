// The record-set wrappers over the database component's SQLite connection.
#include "components/wenshelf/wenshelf.h"

#include "interfaces/vantis_store.h"

#include <sqlite3.h>

#include <vector>

// One table's cursor: a query over every record in id order, stepped by
// MoveNext. A change is an UPDATE of the current record by its id, which
// SQLite allows while the query goes on (the order does not depend on the
// changed columns), and it is committed when the database closes.
class WenRecordSet {
public:
    // m_updates takes its length from the member m_columns, as the parameter has been moved from
    // by then; this relies on m_columns being declared before m_updates.
    WenRecordSet(const char* table, std::vector<const char*> columns)
        : m_table(table), m_columns(std::move(columns)), m_updates(m_columns.size(), nullptr)
    {}
    ~WenRecordSet() { Unbind(); }

    // QueryInterface hands over a reference that m_store owns until Unbind. When the store has no
    // connection the result is -1, yet the reference stays held until the next Bind, Unbind or
    // destruction.
    std::int32_t Bind(IVantisDatabase* database)
    {
        Unbind();
        void* store = nullptr;
        if (!database || FAILED(database->QueryInterface(IID_IVantisStore, &store)))
            return -1;
        m_store = static_cast<IVantisStore*>(store);
        return m_store->Handle() ? 0 : -1;
    }

    std::int32_t Unbind()
    {
        // The statements belong to the store's connection, so they are finalized while the
        // reference to the store is still held.
        Finish();
        if (m_store)
            m_store->Release();
        m_store = nullptr;
        return 0;
    }

    // For packages the query is SELECT id, title, artist, path FROM packages ORDER BY id. The
    // first step is taken here, so an empty table gives 0 with no current record, not a failure.
    std::int32_t OpenAll()
    {
        Finish();
        std::string sql = "SELECT id";
        for (const char* column : m_columns)
            sql += std::string(", ") + column;
        sql += " FROM " + m_table + " ORDER BY id";
        m_query = Prepare(sql);
        if (!m_query)
            return -1;
        return MoveNext();
    }

    std::int32_t IsEOF() const { return m_onRecord ? 1 : 0; }

    std::int32_t MoveNext()
    {
        if (!m_query)
            return -1;
        const int step = sqlite3_step(m_query);
        // A failed step clears the flag as the end does, so Get and Set then refuse; only the
        // result tells the two apart.
        m_onRecord = step == SQLITE_ROW;
        return m_onRecord || step == SQLITE_DONE ? 0 : -1;
    }

    std::int32_t Get(int column, std::string& value) const
    {
        value.clear();
        if (!m_onRecord)
            return -1;
        // Result column 0 is the id, hence the + 1. The text is fetched before its byte count
        // because the fetch may convert the value. A NULL leaves value empty and still counts as
        // success.
        const unsigned char* text = sqlite3_column_text(m_query, column + 1);
        if (text)
            value.assign(reinterpret_cast<const char*>(text), std::size_t(sqlite3_column_bytes(m_query, column + 1)));
        return 0;
    }

    std::int32_t Set(int column, const std::string& value)
    {
        // A current record implies a bound store, so testing m_onRecord first keeps a null m_store
        // from being used.
        if (!m_onRecord || !m_store->BeginChanges())
            return -1;
        sqlite3_stmt*& update = m_updates[column];
        if (!update)
            update = Prepare("UPDATE " + m_table + " SET " + m_columns[column] + " = ? WHERE id = ?");
        if (!update)
            return -1;
        // SQLITE_TRANSIENT makes SQLite copy the text, because the binding stays in the cached
        // statement after this call.
        sqlite3_bind_text(update, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, sqlite3_column_int64(m_query, 0));
        const bool done = sqlite3_step(update) == SQLITE_DONE;
        // Without the reset the cached statement could not be bound again for the next record.
        sqlite3_reset(update);
        return done ? 0 : -1;
    }

private:
    sqlite3_stmt* Prepare(const std::string& sql) const
    {
        sqlite3* db = m_store ? m_store->Handle() : nullptr;
        sqlite3_stmt* statement = nullptr;
        if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return nullptr;
        return statement;
    }

    void Finish()
    {
        sqlite3_finalize(m_query);
        m_query = nullptr;
        m_onRecord = false;
        for (sqlite3_stmt*& update : m_updates) {
            sqlite3_finalize(update);
            update = nullptr;
        }
    }

    std::string m_table;
    std::vector<const char*> m_columns;
    IVantisStore* m_store = nullptr;
    sqlite3_stmt* m_query = nullptr;
    bool m_onRecord = false;
    std::vector<sqlite3_stmt*> m_updates;  // per column, prepared on first use
};

namespace {

// Properties of a record set, in the order of their numbers from 200.
const std::vector<const char*> kContentsColumns = {"title", "artist", "album", "path", "track"};
const std::vector<const char*> kPackagesColumns = {"title", "artist", "path"};
constexpr std::int32_t kFirstProperty = 200;

}  // namespace

CWenRecordSet::CWenRecordSet(const char* table, const std::vector<const char*>& columns)
    : m_set(std::make_unique<WenRecordSet>(table, columns)), m_properties(columns.size())
{}

// Defaulted here because unique_ptr needs the complete WenRecordSet to delete it, and the header
// only declares that class.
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
    // Get does not check its column, so the range is tested here: for packages 202 gives column 2,
    // path, while 199 and 203 are refused.
    if (column < 0 || std::size_t(column) >= m_properties) {
        value.clear();
        return -1;
    }
    return m_set->Get(column, value);
}

std::int32_t CWenRecordSet::SetProperty(std::int32_t property, const std::string& value)
{
    const std::int32_t column = property - kFirstProperty;
    if (column < 0 || std::size_t(column) >= m_properties)
        return -1;
    return m_set->Set(column, value);
}

CWenContents::CWenContents() : CWenRecordSet("contents", kContentsColumns)
{}

CWenPackages::CWenPackages() : CWenRecordSet("packages", kPackagesColumns)
{}
