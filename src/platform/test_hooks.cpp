/*
 * Makes disk errors, slow media and power cuts on demand for tests. FaultFor gives the errno an
 * operation is to fail with, PaceMedium sleeps for as long as a slow medium would take, and Placed
 * shuts down the file system and kills the process after a set number of files. Faults and pace
 * are chosen by matching a wildcard against the last component of the host path. They come from
 * the environment or from the setters, which replace them while the program runs, each under its
 * own lock.
 */
#include "platform/test_hooks.h"

#include "platform/wildcard.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef FS_IOC_SHUTDOWN
#define FS_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif

namespace platform::test_hooks {

namespace {

// The log is not flushed: what a power cut leaves.
constexpr unsigned kShutdownNoLogFlush = 2;
constexpr unsigned kLoopMajor = 7;

struct Fault {
    Operation operation;
    std::string name;
    long nth;  // 0: every one
    int error;
    // Matching operations so far, changed under g_faultsLock; SetFaults starts it anew.
    long seen = 0;
};

bool ParseOperation(const std::string& text, Operation& operation)
{
    if (text == "read")
        operation = Operation::Read;
    else if (text == "write")
        operation = Operation::Write;
    else if (text == "flush")
        operation = Operation::Flush;
    else
        return false;
    return true;
}

int ParseError(const std::string& text)
{
    static const struct {
        const char* name;
        int value;
    } kErrors[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"ENOMEDIUM", ENOMEDIUM}, {"EROFS", EROFS}};
    for (const auto& known : kErrors)
        if (text == known.name)
            return known.value;
    // 0 is no errno value, so it can stand for an unknown name.
    return 0;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    // Empty text gives no parts, hence no faults. A trailing separator adds no part, but "a,,b"
    // has an empty one in the middle, which ParseFaults refuses as a rule.
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

// A rule that cannot be read ends the process: a test must not pass because
// its fault was never made.
std::vector<Fault> ParseFaults(const std::string& text)
{
    std::vector<Fault> faults;
    for (const std::string& rule : Split(text, ',')) {
        const std::vector<std::string> fields = Split(rule, ':');
        Fault fault{};
        char* end = nullptr;
        const bool every = fields.size() == 4 && fields[2] == "*";
        // "write:*.dat:2:ENOSPC" gives nth 2, the second matching write only; with "*" as the
        // third field nth stays 0, and each match fails.
        fault.nth = fields.size() == 4 && !every ? std::strtol(fields[2].c_str(), &end, 10) : 0;
        // The field count is tested first, so the indexes after it are valid. A number followed by
        // other characters, such as "2x", is refused because end does not stand at the terminator.
        if (fields.size() != 4 || !ParseOperation(fields[0], fault.operation) || fields[1].empty() ||
            (!every && (fault.nth < 1 || !end || *end)) || !(fault.error = ParseError(fields[3]))) {
            std::fprintf(stderr, "KV_TEST_FAULTS: cannot read the rule \"%s\"\n", rule.c_str());
            std::_Exit(125);
        }
        fault.name = fields[1];
        faults.push_back(fault);
    }
    return faults;
}

std::mutex g_faultsLock;

std::vector<Fault>& Faults()
{
    // The environment is read on the first use, even when that use is SetFaults, which then
    // replaces the rules. Callers hold g_faultsLock, since the list and its counters change later.
    static std::vector<Fault> faults = [] {
        const char* text = std::getenv("KV_TEST_FAULTS");
        return ParseFaults(text ? text : "");
    }();
    return faults;
}

struct MediumPace {
    std::string name;
    std::uint64_t writeBytesPerSecond = 0;
    std::uint64_t readBytesPerSecond = 0;
};

// KV_TEST_MEDIUM_PACE="NAME:WRITE:READ", bytes a second: the pace of a
// child process that a test cannot call SetMediumPace in.
MediumPace PaceFromEnvironment()
{
    MediumPace pace;
    const char* text = std::getenv("KV_TEST_MEDIUM_PACE");
    if (!text)
        return pace;
    std::stringstream fields(text);
    std::string name, write, read;
    // The last field takes the rest of the text. "disk*:1000000:0" paces writes at 1000000 bytes a
    // second and leaves reads unpaced.
    if (!std::getline(fields, name, ':') || !std::getline(fields, write, ':') || !std::getline(fields, read)) {
        std::fprintf(stderr, "KV_TEST_MEDIUM_PACE: cannot read \"%s\"\n", text);
        std::exit(125);
    }
    pace.name = name;
    pace.writeBytesPerSecond = std::strtoull(write.c_str(), nullptr, 10);
    pace.readBytesPerSecond = std::strtoull(read.c_str(), nullptr, 10);
    return pace;
}

std::mutex g_paceLock;
// Set up with the program's statics, not on first use as the faults are.
MediumPace g_pace = PaceFromEnvironment();

long CutAfter()
{
    // Unset or not a number gives 0, with which Placed does nothing.
    const char* text = std::getenv("KV_TEST_CUT_AFTER_PLACED");
    return text ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

int FaultFor(Operation operation, const std::string& hostPath)
{
    const std::lock_guard lock(g_faultsLock);
    std::vector<Fault>& faults = Faults();
    if (faults.empty())
        return 0;
    // Without a '/' the search gives npos, and npos + 1 is 0, so the whole path is the name.
    const std::string name = hostPath.substr(hostPath.find_last_of('/') + 1);
    int error = 0;
    // The loop goes on after a hit so that each matching rule counts the operation. With
    // "write:*:1:EIO,write:*:2:ENOSPC" the first write fails with EIO and the second with ENOSPC;
    // if it stopped at the hit, the second rule would miss the first write and fire on the third.
    // Where several rules hit at once, the first one's error wins.
    for (Fault& fault : faults) {
        if (fault.operation != operation || !MatchesWildcard(fault.name, name))
            continue;
        ++fault.seen;
        if (!error && (fault.nth == 0 || fault.seen == fault.nth))
            error = fault.error;
    }
    return error;
}

void SetFaults(const std::string& rules)
{
    // Parsed before the lock is taken, so other threads wait only for the exchange. Empty rules
    // remove the faults.
    std::vector<Fault> faults = ParseFaults(rules);
    const std::lock_guard lock(g_faultsLock);
    Faults() = std::move(faults);
}

void SetMediumPace(const std::string& name, std::uint64_t writeBytesPerSecond, std::uint64_t readBytesPerSecond)
{
    const std::lock_guard lock(g_paceLock);
    g_pace = MediumPace{name, writeBytesPerSecond, readBytesPerSecond};
}

void PaceMedium(MediumStep step, const std::string& hostPath, std::uint64_t bytes)
{
    std::uint64_t bytesPerSecond = 0;
    {
        // The lock ends with this block, before the sleep, so that one slow transfer does not hold
        // up other threads.
        const std::lock_guard lock(g_paceLock);
        if (g_pace.name.empty() || !MatchesWildcard(g_pace.name, hostPath.substr(hostPath.find_last_of('/') + 1)))
            return;
        bytesPerSecond = step == MediumStep::Read ? g_pace.readBytesPerSecond : g_pace.writeBytesPerSecond;
    }
    // 500000 bytes at 1000000 a second sleep 500000 microseconds, half a second. A pace of 0 means
    // no delay and also keeps the division from a zero divisor.
    if (bytesPerSecond)
        std::this_thread::sleep_for(std::chrono::microseconds(bytes * 1000000 / bytesPerSecond));
}

void Placed(const std::string& hostPath)
{
    static const long cutAfter = CutAfter();
    static std::atomic<long> placed = 0;
    // The count goes up only when a cut is asked for, and being atomic it equals cutAfter for
    // exactly one caller.
    if (cutAfter <= 0 || ++placed != cutAfter)
        return;
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a file system of a test's own, on a loop device, is ever cut.
    struct stat st;
    // A failed open ends here too, before fstat or the ioctl could use the descriptor.
    if (fd < 0 || ::fstat(fd, &st) != 0 || major(st.st_dev) != kLoopMajor) {
        std::fprintf(stderr, "KV_TEST_CUT_AFTER_PLACED: %s is not on a loop device; nothing is cut\n",
                     hostPath.c_str());
        std::_Exit(125);
    }
    unsigned flags = kShutdownNoLogFlush;
    if (::ioctl(fd, FS_IOC_SHUTDOWN, &flags) != 0) {
        std::fprintf(stderr, "KV_TEST_CUT_AFTER_PLACED: cannot cut the file system of %s: %s\n", hostPath.c_str(),
                     std::strerror(errno));
        std::_Exit(125);
    }
    ::kill(::getpid(), SIGKILL);
    // 137 is 128 + 9, the status a shell reports for a process ended by SIGKILL.
    std::_Exit(137);
}

}  // namespace platform::test_hooks
