// A Korvale installation for the rights components: drive C: on a fresh
// folder, the rights store configured at C:\Rights\rights.kvr, and the
// dexrights library registered as the in-process server of its classes.
#pragma once

#include "interfaces/dexrights_query.h"
#include "components/rights_store/rights_store.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

class RightsInstallation : public testing::Test {
protected:
    static constexpr const char* kStore = "C:\\Rights\\rights.kvr";

    RightsInstallation()
    {
        m_drive = m_dir.AddDrive('C');
        std::filesystem::create_directories(m_drive / "Rights");
        m_dir.SetRegistry(rights_store::kSettingsKey, "StoreFile", kStore);
        Register(CLSID_DexRightsQuery, DEXRIGHTS_LIBRARY);
    }

    static std::string ServerKey(const CLSID& clsid)
    {
        return "HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    }

    void Register(const CLSID& clsid, const std::string& library) { m_dir.SetRegistry(ServerKey(clsid), "@", library); }

    std::filesystem::path StoreFile() const { return m_drive / "Rights" / "rights.kvr"; }

    // The first count of a few licences of protected music.
    static std::vector<rights_store::Licence> Licences(std::size_t count)
    {
        static const std::vector<rights_store::Licence> all = {
            {"KV-0001", "夜明けのスキャット", "2031-03-31"},
            {"KV-0002", "Ｓｅｐｔｅｍｂｅｒ ～ 秋の歌", ""},
            {"KV-0003", " spaced title ", "2029-12-01"},
            {"KV-0004", "交響曲第９番 ニ短調 作品125「合唱」", "2030-01-01"},
        };
        return {all.begin(), all.begin() + std::ptrdiff_t(count)};
    }

    // body followed by its CRC line, the CRC computed by zlib.
    static std::string WithCrc(const std::string& body)
    {
        char line[32];
        std::snprintf(line, sizeof line, "CRC32 %08lX\n",
                      crc32(0L, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
        return body + line;
    }

    testsupport::TestDir m_dir;
    std::filesystem::path m_drive;
};

namespace rights_store {

inline bool operator==(const Licence& a, const Licence& b)
{
    return a.id == b.id && a.title == b.title && a.expires == b.expires;
}

inline void PrintTo(const Licence& licence, std::ostream* out)
{
    *out << "{" << licence.id << " | " << licence.title << " | " << licence.expires << "}";
}

}  // namespace rights_store
