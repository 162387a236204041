// The commands of kvbackup. Each returns the process exit code: 0 success,
// 1 a damaged set or a failed operation, 2 a usage error.
#pragma once

#include <string>
#include <vector>

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Each command's help for --help: its synopsis ("kvbackup create ...") on
// the first line, then what it does and what its options mean.
extern const char kCreateUsage[];
extern const char kListUsage[];
extern const char kVerifyUsage[];
extern const char kExtractUsage[];
extern const char kMountUsage[];
extern const char kUmountUsage[];

int RunCreate(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunMount(const std::vector<std::string>& args);
int RunUmount(const std::vector<std::string>& args);

}  // namespace cli
