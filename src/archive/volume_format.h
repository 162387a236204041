// Byte layout of a backup volume file (BKUP_nnn.KVA) and its limits, with the
// result codes of the archive operations (archive/result_codes.h).
//
// A volume is one VOLUME_HEADER followed by dwRecords pieces; a piece is one
// FILE_RECORD followed by dwSize bytes of file data. All integers are
// little-endian; text fields hold NUL-terminated code page 932 strings.
#pragma once

#include "archive/result_codes.h"
#include "platform/win_types.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct VOLUME_HEADER {
    char szSignature[4];        // "KVAC", no NUL
    std::uint8_t abVersion[2];  // 0x00 0x01
    std::uint16_t wVolume;      // 0-based index within the set
    std::uint32_t dwSetId;
    std::uint32_t dwRecords;
    char szSourceDir[260];      // base directory, ending in '\'
    std::uint8_t bContinued;    // 1 when another volume follows
    std::uint8_t bPercent;      // share of the whole set, 0..100
    std::uint8_t abReserved[258];
};

struct FILE_RECORD {
    char szSignature[4];        // "KVFI", no NUL
    std::uint32_t dwSize;       // data bytes that follow, at most kPieceSize
    std::uint16_t wPiece;       // 0-based piece index within its file
    std::uint16_t wReserved;
    std::uint32_t dwAttributes;
    FILETIME ftCreation;
    FILETIME ftLastAccess;
    FILETIME ftLastWrite;
    char szPath[260];           // stored path, absolute or relative to the base directory
    std::uint32_t dwCrc;        // CRC-32 of the dwSize data bytes
};

#pragma pack(pop)

static_assert(sizeof(VOLUME_HEADER) == 536);
static_assert(offsetof(VOLUME_HEADER, szSourceDir) == 16);
static_assert(offsetof(VOLUME_HEADER, bContinued) == 276);
static_assert(offsetof(VOLUME_HEADER, abReserved) == 278);
static_assert(sizeof(FILE_RECORD) == 304);
static_assert(offsetof(FILE_RECORD, dwAttributes) == 12);
static_assert(offsetof(FILE_RECORD, ftCreation) == 16);
static_assert(offsetof(FILE_RECORD, szPath) == 40);
static_assert(offsetof(FILE_RECORD, dwCrc) == 300);

// The layout above is the on-disk layout only on a little-endian host.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint32_t kHeaderSize = sizeof(VOLUME_HEADER);
constexpr std::uint32_t kRecordSize = sizeof(FILE_RECORD);
constexpr std::uint32_t kPieceSize = 10485760;      // 10 MiB
constexpr std::uint64_t kMaxFileSize = 2147483648;  // files from 2 GiB on are left out
constexpr std::uint32_t kUnknownSetSize = 0x7FFFFFFF;
constexpr std::uint32_t kProgressStep = 1048576;    // sink progress every MiB
// Volumes are written and restored in blocks of kIoBlock bytes. The verify
// pass reads in smaller blocks: the copy out of the page cache then stays in
// the processor's cache for the CRC (measured faster on a cold volume).
constexpr std::uint32_t kIoBlock = 1048576;
constexpr std::uint32_t kVerifyBlock = 262144;
constexpr int kMaxStoredPath = 259;                 // bytes, without the NUL

constexpr char kVolumeSignature[4] = {'K', 'V', 'A', 'C'};
constexpr char kRecordSignature[4] = {'K', 'V', 'F', 'I'};
constexpr std::uint8_t kVersionBytes[2] = {0x00, 0x01};

constexpr const char* kVolumePrefix = "BKUP_";
constexpr const char* kVolumeExtension = "KVA";
