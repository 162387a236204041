// The music database component on SQLite 3.
#include "platform/com_object.h"
#include "interfaces/vantis_database.h"
#include "interfaces/vantis_store.h"
#include "platform/drive_map.h"
#include "platform/drive_path.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_flush.h"
#include "platform/quota.h"

#include <sqlite3.h>

#include <cerrno>
#include <string>

namespace {

// Both record sets with the property columns the wrapper library reads.
bool HasMusicSchema(sqlite3* db)
{
    const char* kCheck =
        "SELECT count(*) FROM pragma_table_info('contents') WHERE name IN ('path','title','artist','album','track')"
        " UNION ALL "
        "SELECT count(*) FROM pragma_table_info('packages') WHERE name IN ('path','title','artist')";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, kCheck, -1, &statement, nullptr) != SQLITE_OK)
        return false;
    // The zeros stand when a step fails, so an error while reading also ends in false. Opening a
    // database does not yet read it, and a foreign file is first noticed in this function.
    int columns[2] = {0, 0};
    for (int row = 0; row < 2 && sqlite3_step(statement) == SQLITE_ROW; ++row)
        columns[row] = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return columns[0] == 5 && columns[1] == 3;
}

// FlushData and Close report failure by exception; callers here get a plain false.
bool FlushToMedium(const std::string& path)
{
    platform::File file;
    if (!file.Open(path, platform::File::Mode::Read))
        return false;
    try {
        file.FlushData();
        file.Close();
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

// One object behind two interfaces: IVantisDatabase opens, closes and compacts, while IVantisStore
// lends the connection to the record sets. All changes from the first BeginChanges until Close
// form one transaction.
class VantisDatabase final : public ComObject<IVantisDatabase>, public IVantisStore {
public:
    VantisDatabase() : ComObject(IID_IVantisDatabase) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown is answered with the IVantisDatabase pointer whichever interface was asked, so
        // that comparing IUnknown pointers identifies the object.
        if (iid == IID_IUnknown || iid == IID_IVantisDatabase)
            *object = static_cast<IVantisDatabase*>(this);
        else if (iid == IID_IVantisStore)
            *object = static_cast<IVantisStore*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Both interfaces declare AddRef and Release; these overrides serve both, so that references
    // of either kind share one count.
    ULONG AddRef() override { return ComObject<IVantisDatabase>::AddRef(); }
    ULONG Release() override { return ComObject<IVantisDatabase>::Release(); }

    // Ends an earlier connection first, its changes included. Without SQLITE_OPEN_CREATE a missing
    // file is an error and is not made.
    HRESULT Open(const std::string& path, std::int32_t) override
    {
        Close();
        std::string host;
        if (!platform::ToHostPath(path, host))
            return E_INVALIDARG;
        sqlite3* db = nullptr;
        // One thread at a time uses a connection: no locking inside SQLite.
        if (sqlite3_open_v2(host.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
            !HasMusicSchema(db)) {
            // SQLite can hand out a connection even when opening fails, and it must still be
            // closed; closing null does nothing.
            sqlite3_close(db);
            return E_FAIL;
        }
        // Waits up to 5 seconds for a lock that another connection holds before a statement fails
        // as busy.
        sqlite3_busy_timeout(db, 5000);
        m_db = db;
        return S_OK;
    }

    // S_FALSE means that nothing was open. When COMMIT fails, the connection is closed all the
    // same, which rolls the changes back, and E_FAIL tells the caller.
    HRESULT Close() override
    {
        if (!m_db)
            return S_FALSE;
        HRESULT hr = S_OK;
        if (m_changing && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            hr = E_FAIL;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        // SQLite changed the file on its own, past the platform layer's count.
        if (m_changing)
            platform::quota::MeasureAgain();
        // Reset only now, since both the COMMIT and the measuring above depend on it.
        m_changing = false;
        return hr;
    }

    HRESULT Compact(const std::string& source, const std::string& target) override
    {
        // Into a fresh file beside the target, put on the medium and only
        // then renamed over the target: the target is the old file or the
        // compacted one, whole. A drive that refuses changes is refused
        // before SQLite writes there on its own.
        const std::string part = target + ".compacting";
        std::string from;
        platform::DrivePath partPath;
        if (!platform::ToHostPath(source, from) || !platform::ResolvePathForChange(part, partPath))
            return E_INVALIDARG;
        // VACUUM INTO refuses a target file that already has content, such as one left by an
        // interrupted run. That there is none is the normal case.
        if (!platform::DeleteFile(part) && errno != ENOENT)
            return E_FAIL;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK || !HasMusicSchema(db)) {
            sqlite3_close(db);
            return E_FAIL;
        }
        sqlite3_stmt* statement = nullptr;
        // The path is bound as a parameter, so quotes in it need no escaping.
        bool ok = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &statement, nullptr) == SQLITE_OK &&
                  sqlite3_bind_text(statement, 1, partPath.hostPath.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                  sqlite3_step(statement) == SQLITE_DONE;
        // Before the close: sqlite3_close refuses a connection that still has statements.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        // Also after a failure, because part of the copy may have been written.
        platform::quota::MeasureAgain();
        // SQLite leaves the copy that VACUUM INTO wrote in the page cache.
        ok = ok && FlushToMedium(part) && platform::MoveFileReplacing(part, target);
        if (!ok) {
            platform::DeleteFile(part);
            return E_FAIL;
        }
        std::string targetHost;
        // The rename itself lasts only once the folder is flushed. If that fails, the result is
        // E_FAIL although the target is already the compacted file.
        return platform::ToHostPath(target, targetHost) && platform::FlushFolderOf(targetHost) ? S_OK : E_FAIL;
    }

    // Null while nothing is open. The connection stays owned here and ends with Close, so users
    // should ask for it at each use and not keep it.
    sqlite3* Handle() override { return m_db; }

    // Called before each change. Only the first call sends BEGIN, since SQLite allows no
    // transaction within another; later ones join it. False when no database is open.
    bool BeginChanges() override
    {
        if (m_changing)
            return true;
        m_changing = m_db && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        return m_changing;
    }

private:
    // An object that ends while still open commits its changes here.
    ~VantisDatabase() override { Close(); }

    sqlite3* m_db = nullptr;
    bool m_changing = false;
};

HRESULT CreateVantisDatabase(const IID& iid, void** object)
{
    // A failed allocation reaches HandOut as a null pointer, not as an exception.
    return HandOut(static_cast<IVantisDatabase*>(new (std::nothrow) VantisDatabase), iid, object);
}

const ServedClass kServedClasses[] = {
    {CLSID_VantisDatabase, &CreateVantisDatabase},
};

}  // namespace

// Exported under its plain C name, so that a loader can find it by name.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                            void** object)
{
    return GetClassObject(kServedClasses, clsid, iid, object);
}
