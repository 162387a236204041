// A set index served as a read-only file system through FUSE (libfuse 3):
// the only part of kvbackup that knows FUSE.
#pragma once

#include "archive/set_data.h"
#include "archive/set_index.h"

#include <functional>
#include <string>

namespace cli {

// Mounts index on mountPoint (a host folder) and serves it until it is
// unmounted or a SIGINT, SIGTERM or SIGHUP ends it (then unmounted too).
// mounted is called once the file system is mounted, before a background
// run leaves the terminal. The exit status: 0 once unmounted, 128 + the
// signal that ended it, kExitFailed when it cannot be mounted (why printed).
int ServeSet(CSetIndex& index, CSetData& data, const std::string& mountPoint, bool background,
             const std::function<void()>& mounted);

}  // namespace cli
