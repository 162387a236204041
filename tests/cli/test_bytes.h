// File contents for the tests of kvbackup: the same for the same seed.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace clitest {

inline std::string Pattern(std::size_t size, unsigned seed)
{
    std::string data(size, '\0');
    std::mt19937 gen(seed);
    for (char& c : data)
        c = char(gen());
    return data;
}

}  // namespace clitest
