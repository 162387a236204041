// A block device made slow for a test: what is written to it and read from
// it limited to so many bytes a second by the block I/O controller of the
// control groups, the page cache's write-back included, as a slow medium is.
// With cgroup v2, io.max of a control group of the test's own that the
// process joins (write-back is charged to the group that made the pages
// dirty, which takes the memory controller as well); with v1, the throttle
// of the root blkio group, which v1 charges write-back to. Where the machine
// refuses (not root, neither controller), Ready() is false and WhyNot() says
// why. The destructor lifts the limit and puts the process back in its group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

class ThrottledDevice {
public:
    ThrottledDevice(const std::string& device, std::uint64_t writeBytesPerSecond, std::uint64_t readBytesPerSecond);
    ~ThrottledDevice();
    ThrottledDevice(const ThrottledDevice&) = delete;
    ThrottledDevice& operator=(const ThrottledDevice&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& WhyNot() const { return m_whyNot; }

private:
    bool Refuse(const std::string& why);
    bool ThrottleInOwnGroup(std::uint64_t writeBytesPerSecond, std::uint64_t readBytesPerSecond);
    bool ThrottleRootGroup(std::uint64_t writeBytesPerSecond, std::uint64_t readBytesPerSecond);

    std::string m_numbers;             // "7:3"
    std::filesystem::path m_ownGroup;  // v2: the group made for the test
    std::filesystem::path m_formerGroup;
    bool m_rootThrottled = false;  // v1
    bool m_ready = false;
    std::string m_whyNot;
};

}  // namespace testsupport
