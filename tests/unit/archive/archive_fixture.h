// Drive C: on a fresh folder, with helpers to make source files and read
// volumes back.
#pragma once

#include "archive/backup_archive.h"
#include "support/recording_sink.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

// Gives a test a drive C: of its own on a host folder. The archive code under test gets drive
// paths, while the helpers turn the same paths into host paths through Host() and make or read the
// files there without the archive. WriteSet() runs an archive through its whole set, and
// HeaderOf() and RecordAt() read back the structures that were written.
class ArchiveTest : public ::testing::Test {
protected:
    ArchiveTest() { m_c = dir.AddDrive('C', {.type = "fixed"}); }

    // Host path of a drive C: path such as "C:\src\a.bin".
    std::filesystem::path Host(const std::string& drivePath) const
    {
        return testsupport::TestDir::OnDrive(m_c, drivePath);
    }

    // Bytes fixed by size and seed alone, as the standard fixes the sequence of mt19937, so a
    // second call gives the expected content again.
    static std::string Pattern(std::size_t size, unsigned seed = 1)
    {
        std::string data(size, '\0');
        std::mt19937 gen(seed);
        for (std::size_t i = 0; i < size; i += 4) {
            const auto v = static_cast<std::uint32_t>(gen());
            // The last step copies only what is left: for size 5, four bytes at 0 and then one at
            // 4.
            std::memcpy(&data[i], &v, std::min<std::size_t>(4, size - i));
        }
        return data;
    }

    void Make(const std::string& drivePath, const std::string& data) const
    {
        testsupport::TestDir::WriteFile(Host(drivePath), data);
    }

    std::string Read(const std::string& drivePath) const { return testsupport::TestDir::ReadFile(Host(drivePath)); }

    VOLUME_HEADER HeaderOf(const std::string& volumePath) const
    {
        VOLUME_HEADER header;
        const std::string bytes = Read(volumePath);
        EXPECT_GE(bytes.size(), sizeof header);
        std::memcpy(&header, bytes.data(), sizeof header);
        return header;
    }

    FILE_RECORD RecordAt(const std::string& volumePath, std::size_t offset) const
    {
        FILE_RECORD record;
        const std::string bytes = Read(volumePath);
        EXPECT_GE(bytes.size(), offset + sizeof record);
        std::memcpy(&record, bytes.data() + offset, sizeof record);
        return record;
    }

    // Writes the archive's whole set as C:\vol\BKUP_001.KVA, ... in place of
    // any set written there before, and returns the last result.
    HRESULT WriteSet(CBackupArchive& archive, const std::string& baseDir, IArchiveSink* sink, int* volumes = nullptr)
    {
        std::filesystem::remove_all(Host("C:\\vol\\"));
        std::filesystem::create_directories(Host("C:\\vol\\"));
        HRESULT hr = kMoreVolumes;
        int n = 0;
        // Goes on only while the archive asks for another volume, so a failure or a stop ends it
        // too. n is raised before each call: the first volume is BKUP_001, and n ends as the
        // number of volumes tried, a failed one included.
        while (hr == kMoreVolumes)
            hr = archive.WriteVolume(VolumePath(++n), baseDir, sink);
        if (volumes)
            *volumes = n;
        return hr;
    }

    static std::string VolumePath(int n)
    {
        char name[64];
        std::snprintf(name, sizeof name, "C:\\vol\\BKUP_%03d.KVA", n);
        return name;
    }

    testsupport::TestDir dir;
    std::filesystem::path m_c;
};
