// Failures and power cuts that tests make happen at chosen moments, so that
// the paths taken when a disk fails or the power goes are tried on real file
// systems. Only a build configured with KV_TEST_HOOKS has them; in any other
// build every call below does nothing.
//
// KV_TEST_FAULTS="OPERATION:NAME:N:ERRNO[,...]" makes the Nth read, write or
// flush (OPERATION) of the files whose last name component matches the
// wildcard NAME fail with ERRNO (EIO, ENOSPC, ENOMEDIUM or EROFS), counted
// from 1 over every matching file of the process; N may be "*": every such
// operation from the first on fails.
//
// KV_TEST_CUT_AFTER_PLACED=N cuts the file system of the Nth file that takes
// its name (a replacement put in place, a copy) as a power cut does, at once
// after the name was given: FS_IOC_SHUTDOWN without flushing its log, then
// the process is killed. Only a file system on a loop device is cut: for any
// other the process ends with status 125.
//
// SetMediumPace makes the files of a name a slow medium for a test that
// cannot throttle a real device: waiting for their write-back and reading
// them take the time a medium of the rates given would.
// KV_TEST_MEDIUM_PACE="NAME:WRITE:READ" (bytes a second) does the same from
// the start of a process.
#pragma once

#include <cstdint>
#include <string>

namespace platform::test_hooks {

enum class Operation { Read, Write, Flush };
// Of the medium that SetMediumPace makes: bytes read, or bytes whose
// write-back is waited for.
enum class MediumStep { Read, WrittenBack };

#ifdef KV_TEST_HOOKS
// The errno value the operation on the file at hostPath is to fail with, or 0.
int FaultFor(Operation operation, const std::string& hostPath);
// Told once a file has taken its name at hostPath.
void Placed(const std::string& hostPath);
// Replaces the faults with rules, written as KV_TEST_FAULTS is ("" for
// none); the counting starts again. For tests that run in one process.
void SetFaults(const std::string& rules);
// Waits as long as the step over bytes of the file at hostPath would take
// the medium that SetMediumPace made, if it holds the file.
void PaceMedium(MediumStep step, const std::string& hostPath, std::uint64_t bytes);
// The files whose last name component matches the wildcard name are on a
// medium that writes and reads so many bytes a second; 0 for both: none.
void SetMediumPace(const std::string& name, std::uint64_t writeBytesPerSecond, std::uint64_t readBytesPerSecond);
#else
inline int FaultFor(Operation, const std::string&)
{
    return 0;
}
inline void Placed(const std::string&)
{}
inline void PaceMedium(MediumStep, const std::string&, std::uint64_t)
{}
#endif

}  // namespace platform::test_hooks
