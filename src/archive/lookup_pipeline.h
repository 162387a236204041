// Files looked up on a second thread while they are still being named: the
// lookups wait on the file system, so that a slow source of names and the
// lookups overlap. The files come out in the order named.
#pragma once

#include "archive/prepared_file.h"

#include <functional>
#include <string>
#include <string_view>

// Called once, it names the files, in order, by calling its argument with
// each path.
using NameFiles = std::function<void(const std::function<void(const std::string&)>& add)>;
// Takes each file named, with what its lookup found.
using TakePrepared = std::function<void(std::string_view path, const PreparedFile& prepared)>;

// Runs nameFiles and hands each file it names to take, both on this thread,
// in the order named. A failure of nameFiles comes through once the second
// thread has ended.
void PrepareInOrder(const NameFiles& nameFiles, const TakePrepared& take);
