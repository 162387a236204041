/*
 * Checks that a named mutex is one lock file per name, which at most one holder has at a time:
 * objects in this process, a forked child and the flock(1) program all compete for it. The fixture
 * points XDG_RUNTIME_DIR at a folder of the test's own, and children inherit that setting, so all
 * sides meet on the same file. Helpers report the outside view through process exit codes, which
 * means each child has to be waited for before the next check relies on the lock being free.
 */
#include "platform/named_mutex.h"

#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using platform::NamedMutex;
using Result = platform::NamedMutex::Result;
using testsupport::TestDir;

namespace {

// What a NamedMutex in another process of this program gets for name.
Result CreateInChild(const std::string& name)
{
    const pid_t pid = fork();
    if (pid == 0) {
        NamedMutex mutex;
        // _exit skips destructors and exit handlers, so the child neither cleans up the parent's
        // test folder nor flushes its buffered output. The result travels as the exit status, of
        // which only the low 8 bits arrive.
        _exit(int(mutex.Create(name)));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        ADD_FAILURE() << "child process failed";
    return Result(WEXITSTATUS(status));
}

// util-linux flock(1) on the lock file, standing in for the Korvale
// application: with -n it exits 1 when someone else holds the lock.
pid_t SpawnFlock(const std::string& file, const char* command, posix_spawn_file_actions_t* actions = nullptr)
{
    const char* argv[] = {"flock", "-n", file.c_str(), command, nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "flock", actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
        ADD_FAILURE() << "cannot start flock";
    return pid;
}

// Waits for the process to end. -1 stands for a failed wait or an end by signal, so neither can
// pass for a real exit code.
int ExitCode(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// `flock -n file cat`: once cat echoes, flock has the lock, and it keeps it
// until cat's input closes.
class FlockHolder {
public:
    explicit FlockHolder(const std::string& file)
    {
        int input[2];
        int output[2];
        // Close-on-exec keeps the parent's pipe ends out of the child. If cat inherited the write
        // end of its own input, it would never see end of file and Stop() would wait forever. The
        // dup2 copies on 0 and 1 do stay open.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        m_pid = SpawnFlock(file, "cat", &actions);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the output's write end closed, a flock that exits without
        // starting cat gives Holds() an end of file instead of a read that blocks.
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }

    ~FlockHolder() { Stop(); }

    bool Holds()
    {
        if (write(m_input, "x\n", 2) != 2)
            return false;
        char echo[2];
        std::size_t got = 0;
        // A pipe may deliver the two bytes in separate reads.
        while (got < sizeof echo) {
            const ssize_t n = read(m_output, echo + got, sizeof echo - got);
            if (n <= 0)
                return false;
            got += std::size_t(n);
        }
        return true;
    }

    // Closing the input is what ends cat, so it must come before the wait. Later calls, such as
    // the destructor's, find m_input at -1 and return the remembered code.
    int Stop()
    {
        if (m_input < 0)
            return m_exitCode;
        close(m_input);
        close(m_output);
        m_input = m_output = -1;
        m_exitCode = ExitCode(m_pid);
        return m_exitCode;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_exitCode = -1;
};

class NamedMutexTest : public testing::Test {
protected:
    NamedMutexTest()
    {
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (const char* value = std::getenv("XDG_RUNTIME_DIR"))
            m_savedRuntimeDir = value;
        m_runtimeDir = m_dir.Root() / "run";
        fs::create_directory(m_runtimeDir);
        setenv("XDG_RUNTIME_DIR", m_runtimeDir.c_str(), 1);
    }

    ~NamedMutexTest() override
    {
        if (m_savedRuntimeDir)
            setenv("XDG_RUNTIME_DIR", m_savedRuntimeDir->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    TestDir m_dir;
    fs::path m_runtimeDir;
    // Empty when the variable was not set at all, in which case the destructor unsets it again.
    std::optional<std::string> m_savedRuntimeDir;
};

TEST_F(NamedMutexTest, TakenUntilClosed)
{
    const std::string file = platform::NamedMutexFile(platform::kKorvaleMutexName);
    EXPECT_EQ(file, (m_runtimeDir / "Quor Korvale KLX-905.lock").string());

    NamedMutex first;
    ASSERT_EQ(first.Create(platform::kKorvaleMutexName), Result::Created);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_TRUE(fs::exists(file));

    // A second object in the same process is refused just like another process.
    NamedMutex second;
    EXPECT_EQ(second.Create(platform::kKorvaleMutexName), Result::AlreadyExists);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(CreateInChild(platform::kKorvaleMutexName), Result::AlreadyExists);
    EXPECT_EQ(ExitCode(SpawnFlock(file, "true")), 1);
    // Taking the name again releases what the object held first.
    EXPECT_EQ(first.Create(platform::kKorvaleMutexName), Result::Created);

    first.Close();
    EXPECT_FALSE(first.IsHeld());
    // The child's hold ends with the child, so flock finds the file free right after.
    EXPECT_EQ(CreateInChild(platform::kKorvaleMutexName), Result::Created);
    EXPECT_EQ(ExitCode(SpawnFlock(file, "true")), 0);
    {
        NamedMutex scoped;
        ASSERT_EQ(scoped.Create(platform::kKorvaleMutexName), Result::Created);
        EXPECT_EQ(CreateInChild(platform::kKorvaleMutexName), Result::AlreadyExists);
    }
    EXPECT_EQ(second.Create(platform::kKorvaleMutexName), Result::Created);
}

TEST_F(NamedMutexTest, TakenWhileAnotherProgramHoldsTheLock)
{
    const std::string file = platform::NamedMutexFile(platform::kKorvaleMutexName);
    FlockHolder korvale(file);
    // The echo has to arrive before Create is tried; otherwise flock might not have taken the lock
    // yet.
    ASSERT_TRUE(korvale.Holds());
    NamedMutex mutex;
    EXPECT_EQ(mutex.Create(platform::kKorvaleMutexName), Result::AlreadyExists);
    EXPECT_FALSE(mutex.IsHeld());
    ASSERT_EQ(korvale.Stop(), 0);
    EXPECT_EQ(mutex.Create(platform::kKorvaleMutexName), Result::Created);
}

// The browser the wizard starts may outlive it: it must not keep the lock.
TEST_F(NamedMutexTest, ProgramsStartedMeanwhileDoNotKeepIt)
{
    NamedMutex mutex;
    ASSERT_EQ(mutex.Create(platform::kKorvaleMutexName), Result::Created);
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    const char* argv[] = {"cat", nullptr};
    pid_t started = -1;
    const int spawned = posix_spawnp(&started, "cat", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    ASSERT_EQ(spawned, 0);

    // cat is still running here, blocked on its input. A flock lock belongs to the open file
    // description, so an inherited copy of the descriptor could keep the name taken after this
    // close.
    mutex.Close();
    EXPECT_EQ(CreateInChild(platform::kKorvaleMutexName), Result::Created);
    close(input[1]);
    EXPECT_EQ(ExitCode(started), 0);
}

TEST_F(NamedMutexTest, DistinctNamesDoNotMeet)
{
    NamedMutex first;
    NamedMutex second;
    EXPECT_EQ(first.Create("Quor Korvale KLX-905"), Result::Created);
    EXPECT_EQ(second.Create("Quor Korvale KLX-906"), Result::Created);
}

TEST_F(NamedMutexTest, FailsWhereNoLockFileCanBe)
{
    for (const std::string name : {"", "a/b", "../escape", "Global\\Quor Korvale KLX-905"}) {
        SCOPED_TRACE(name);
        NamedMutex mutex;
        // Cleared so that an EINVAL left by an earlier name cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(mutex.Create(name), Result::Failed);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_FALSE(mutex.IsHeld());
    }

    // An absolute path to a folder that does not exist makes Create fail, while an unset or
    // relative value leads to the fallback in /tmp.
    setenv("XDG_RUNTIME_DIR", (m_runtimeDir / "missing").c_str(), 1);
    NamedMutex mutex;
    EXPECT_EQ(mutex.Create(platform::kKorvaleMutexName), Result::Failed);
    EXPECT_FALSE(mutex.IsHeld());
}

TEST_F(NamedMutexTest, FallsBackToAPrivateFolderInTmp)
{
    const std::string fallback = "/tmp/korvale-" + std::to_string(getuid());
    // The fallback folder is shared with other programs of this user, so the process id keeps
    // parallel runs apart.
    const std::string name = "kvtest-" + std::to_string(getpid());
    for (const char* runtimeDir : {static_cast<const char*>(nullptr), "relative/run"}) {
        SCOPED_TRACE(runtimeDir ? runtimeDir : "unset");
        if (runtimeDir)
            setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(platform::RuntimeDir(), fallback);

        NamedMutex mutex;
        ASSERT_EQ(mutex.Create(name), Result::Created);
        struct stat st {};
        // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR
        // check.
        ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, getuid());
        // No permission bits for group or others: mode 0700 gives 0, while 0755 would give 055.
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(CreateInChild(name), Result::AlreadyExists);
        mutex.Close();
        // The file lies outside the test folder, so it is removed by hand.
        fs::remove(platform::NamedMutexFile(name));
    }
}

}  // namespace
