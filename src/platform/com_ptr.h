// The owner of one reference to a COM object: moved, never copied, and
// released when the owner lets go of it.
#pragma once

#include "platform/com.h"

#include <utility>

template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller holds.
    explicit ComPtr(Interface* object) : m_object(object) {}
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    Interface* Get() const { return m_object; }
    Interface* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Releases the reference held, if any.
    void Reset()
    {
        if (m_object)
            std::exchange(m_object, nullptr)->Release();
    }

private:
    Interface* m_object = nullptr;
};

namespace platform {

// CoCreateInstance of an in-process object, asked for interface iid (which
// must be Interface's), into an owner. object is empty on failure.
template <class Interface>
HRESULT CreateInProcess(const CLSID& clsid, const IID& iid, ComPtr<Interface>& object)
{
    void* created = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &created);
    object = ComPtr<Interface>(static_cast<Interface*>(created));
    return hr;
}

}  // namespace platform
