// The rules about room and size that decide where a backup volume ends and
// whether a drive can take a backup or a restore, with the limits that follow
// a drive's type. Each is a function of plain byte counts: the pages and
// kvbackup measure the drives and ask the user, these decide (the decisions
// of a backup run over them: volume_policy.h). Every sum of byte counts that
// such a decision makes is made here.
//
// Sums are exact: a count near 2^64 (a free-space figure a file system made
// up) or a 32-bit size near 4 GiB plus a margin never wraps round to a small
// number.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <optional>
#include <span>

// The free bytes of a drive available to the caller; none when they cannot
// be measured.
using FreeSpace = std::optional<std::uint64_t>;
// The size of the medium in a drive; none when it cannot be measured.
using MediumSize = std::optional<std::uint64_t>;

// Bytes that stay free beside the data written, and the largest volume file.
constexpr DWORD kRemovableFreeMargin = 0x500000;
constexpr DWORD kOtherDriveFreeMargin = 0x3200000;
constexpr DWORD kRemovableMaxVolumeSize = 0x7FFFFFFF;
constexpr DWORD kOtherDriveMaxVolumeSize = 0x1F400000;
// A restore writes into the user data directory, whatever drive it reads
// from: its margin is that of a hard disk.
constexpr DWORD kRestoreFreeMargin = kOtherDriveFreeMargin;
// Room kept on a medium beyond what the margin asks, in the full check.
constexpr std::uint64_t kFullSlack = 1048576;

struct VolumeSizing {
    DWORD dwFreeMargin;
    DWORD dwMaxVolumeSize;
};

// The limits of a backup on a drive of that type: the removable ones for a
// removable drive, the others for any other type.
VolumeSizing SizingForDriveType(DriveType type);

// Backup run, before a piece of pieceBytes: the medium is full when less than
// the margin and the piece, less kFullSlack, is left. A drive whose free space
// cannot be measured is never full.
bool IsMediumFull(FreeSpace freeBytes, DWORD freeMargin, std::uint64_t pieceBytes);

// Backup run, before a piece: the volume, holding volumeBytes of pieces, has
// reached its size limit when the piece would take it past maxVolumeSize.
bool ReachesSizeLimit(std::uint64_t volumeBytes, std::uint64_t pieceBytes, std::uint64_t maxVolumeSize);

// Backup run, between volumes: the next volume goes to the same drive without
// asking while it has more than the margin and the piece that did not fit.
bool HasRoomForNextVolume(std::uint64_t freeBytes, DWORD freeMargin, std::uint64_t neededBytes);

// Backup run, a new medium: whether it has room for the next volume once
// the volumes of another set on it, of heldBytes each, are deleted.
bool HasRoomOnceCleared(std::uint64_t freeBytes, std::span<const std::uint64_t> heldBytes, DWORD freeMargin,
                        std::uint64_t neededBytes);

// Backup run and destination page: whether any medium of capacity bytes,
// empty, has room for the margin and a volume's first piece of neededBytes,
// as HasRoomForNextVolume judges room. A drive of that capacity that cannot
// is never worth asking for; one whose capacity cannot be measured may be.
bool MediumCanHoldPiece(MediumSize capacity, DWORD freeMargin, std::uint64_t neededBytes);

// The smallest medium, in whole MiB, that MediumCanHoldPiece accepts.
std::uint64_t MegabytesToHoldPiece(DWORD freeMargin, std::uint64_t neededBytes);

// Backup destination page: the drive holds the required size and the margin;
// equality passes. A drive whose free space cannot be measured has no room.
bool HasRoomForBackup(FreeSpace freeBytes, DWORD requiredSize, DWORD freeMargin);

// Whether freeBytes hold the margin and a piece of pieceBytes beside it:
// at least both are free. The room a restore asks (RoomToRestore), and more
// than the full check of a backup run asks (IsMediumFull).
bool HoldsPiece(std::uint64_t freeBytes, DWORD freeMargin, std::uint64_t pieceBytes);

// Restore run, before a piece of pieceBytes on the disk of the user data
// directory: room when at least the margin and the piece are free
// (HoldsPiece).
enum class RestoreRoom { Enough, TooLittle, Unmeasured };
RestoreRoom RoomToRestore(FreeSpace freeBytes, DWORD freeMargin, std::uint64_t pieceBytes);
