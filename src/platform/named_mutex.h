// A named mutex that marks a running program, the way the Korvale
// application marks itself with "Quor Korvale KLX-905": a lock file
// "<name>.lock" in the runtime directory, held with flock for as long as the
// mutex is open. Any process that opens the same name meanwhile (this
// program or the Korvale application) finds it taken. The lock file stays
// behind when released; removing it would let two holders lock two files.
#pragma once

#include <string>

namespace platform {

inline constexpr const char* kKorvaleMutexName = "Quor Korvale KLX-905";

// $XDG_RUNTIME_DIR when it is an absolute path, else /tmp/korvale-<uid>
// (created 0700 by NamedMutex::Create when missing).
std::string RuntimeDir();

// The lock file that stands for the named mutex name.
std::string NamedMutexFile(const std::string& name);

class NamedMutex {
public:
    // What CreateMutex tells apart: a fresh mutex, one that another holder
    // already has (GetLastError() == ERROR_ALREADY_EXISTS), and failure.
    enum class Result { Created, AlreadyExists, Failed };

    NamedMutex() = default;
    ~NamedMutex();  // closes
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Closes what this object holds, then takes the mutex name. Only Created
    // leaves it held. Failed (errno set) when the name is empty or holds a
    // slash or backslash, or the runtime directory or the lock file cannot be
    // made; a /tmp fallback directory that is not a directory of our own
    // (a link, another user's) counts as failure.
    Result Create(const std::string& name);
    bool IsHeld() const { return m_fd >= 0; }
    // Releases the mutex; nothing when not held.
    void Close();

private:
    int m_fd = -1;
};

}  // namespace platform
