// The IUnknown part of the objects a component library hands out: a
// thread-safe reference count that deletes the object with its last
// Release, and QueryInterface for IUnknown and the one interface it serves.
#pragma once

#include "platform/com.h"

#include <atomic>
#include <cstddef>
#include <new>

template <class Interface>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (!(iid == IID_IUnknown || iid == m_iid)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return m_references.fetch_add(1) + 1; }

    ULONG Release() override
    {
        const ULONG left = m_references.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    explicit ComObject(const IID& iid) : m_iid(iid) {}
    virtual ~ComObject() = default;

private:
    const IID m_iid;
    std::atomic<ULONG> m_references{1};  // the creator's
};

// Hands a new object (null when it could not be allocated) out as interface
// iid and drops the creator's reference, so that an object asked for an
// interface it lacks is gone again.
inline HRESULT HandOut(IUnknown* created, const IID& iid, void** object)
{
    if (!created)
        return E_OUTOFMEMORY;
    const HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
}

// The factory of a class whose objects create(iid, object) makes.
class ClassFactory final : public ComObject<IClassFactory> {
public:
    using CreateFunction = HRESULT (*)(const IID& iid, void** object);

    explicit ClassFactory(CreateFunction create) : ComObject(IID_IClassFactory), m_create(create) {}

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_create(iid, object);
    }

    // The library is never unloaded, so there is nothing to keep it for.
    HRESULT LockServer(int) override { return S_OK; }

private:
    CreateFunction m_create;
};

// A library's classes and how each is made, for its DllGetClassObject.
struct ServedClass {
    const CLSID& clsid;
    ClassFactory::CreateFunction create;
};

// DllGetClassObject of a library that serves these classes.
template <std::size_t N>
HRESULT GetClassObject(const ServedClass (&served)[N], const CLSID& clsid, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (const ServedClass& one : served) {
        if (one.clsid == clsid)
            return HandOut(new (std::nothrow) ClassFactory(one.create), iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
