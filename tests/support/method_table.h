// Calls into a component the way a caller built to the interface's table of
// method positions does: through the object's method table by slot number,
// with the object as the first argument, not by the method's name.
#pragma once

#include <cstddef>

namespace testsupport {

// The function at position slot of the method table of object.
template <class Function, class Interface>
Function MethodAt(Interface* object, std::size_t slot)
{
    void* const* table = *reinterpret_cast<void* const* const*>(object);
    return reinterpret_cast<Function>(table[slot]);
}

}  // namespace testsupport
