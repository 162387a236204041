/*
 * Runs dbus-daemon as a child process on a configuration written into the folder. Start() spawns
 * it with a pipe as its standard output and waits there for the address line, which doubles as the
 * sign that it listens; the destructor ends and reaps the child.
 */
#include "support/private_bus.h"

#include "support/test_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

PrivateBus::~PrivateBus()
{
    // Without a child the id is -1, with which kill() would signal every process it may reach.
    if (m_daemon > 0) {
        kill(m_daemon, SIGTERM);
        waitpid(m_daemon, nullptr, 0);
    }
}

bool PrivateBus::Start()
{
    const std::filesystem::path config = m_folder / "bus.conf";
    TestDir::WriteFile(config,
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <listen>unix:path=" +
                           (m_folder / "system_bus_socket").string() +
                           "</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow user=\"*\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "    <allow send_destination=\"*\"/>\n"
                           "    <allow receive_sender=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n");
    int output[2];
    // Both ends close on exec; the copy that adddup2 puts on descriptor 1 does not, so the daemon
    // keeps its output.
    if (pipe2(output, O_CLOEXEC) != 0)
        return false;
    const std::string log = (m_folder / "bus.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string configArg = "--config-file=" + config.string();
    // --nofork keeps the daemon the very process whose id is in m_daemon, which the destructor
    // signals and waits for.
    const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1", nullptr};
    const bool spawned =
        posix_spawnp(&m_daemon, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // Were this write end left open, a daemon that exits without printing would leave read() below
    // waiting forever; closed, the read ends and the empty address makes Start() false.
    close(output[1]);
    if (!spawned)
        m_daemon = -1;
    // The daemon prints its address once it listens.
    char ch;
    while (spawned && read(output[0], &ch, 1) == 1 && ch != '\n')
        m_address += ch;
    close(output[0]);
    return spawned && !m_address.empty();
}

}  // namespace testsupport
