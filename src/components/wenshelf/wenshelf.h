// The wrapper library of the Korvale application: the record sets of the
// music database as cursors with numbered string properties.
#pragma once

#include "interfaces/vantis_database.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define WENSHELF_API __attribute__((visibility("default")))
#else
#define WENSHELF_API
#endif

// Property numbers of the contents record set.
constexpr std::int32_t kContentsTitle = 200;
constexpr std::int32_t kContentsArtist = 201;
constexpr std::int32_t kContentsAlbum = 202;
constexpr std::int32_t kContentsPath = 203;  // full path of the music file
constexpr std::int32_t kContentsTrack = 204;
// Property numbers of the packages record set.
constexpr std::int32_t kPackagesTitle = 200;
constexpr std::int32_t kPackagesArtist = 201;
constexpr std::int32_t kPackagesPath = 202;  // full path of the music file

class WenRecordSet;

// Members shared by both record sets. Results other than IsEOF's are 0 on
// success and negative on failure.
class WENSHELF_API CWenRecordSet {
public:
    virtual ~CWenRecordSet();
    CWenRecordSet(const CWenRecordSet&) = delete;
    CWenRecordSet& operator=(const CWenRecordSet&) = delete;

    // Binds to an open database (the object stays referenced until Uninitialize).
    std::int32_t Initialize(IVantisDatabase* database);
    std::int32_t Uninitialize();
    // Cursor over all records, on the first one.
    std::int32_t OpenAll();
    // 1 while the cursor stands on a record, 0 after the last one.
    std::int32_t IsEOF();
    std::int32_t MoveNext();
    std::int32_t GetProperty(std::int32_t property, std::string& value);
    // Stored in the database file at once.
    std::int32_t SetProperty(std::int32_t property, const std::string& value);

protected:
    // The table and its property columns, for numbers 200, 201, ...
    CWenRecordSet(const char* table, const std::vector<const char*>& columns);

private:
    std::unique_ptr<WenRecordSet> m_set;
    std::size_t m_properties;
};

class WENSHELF_API CWenContents : public CWenRecordSet {
public:
    CWenContents();
};

class WENSHELF_API CWenPackages : public CWenRecordSet {
public:
    CWenPackages();
};
