/*
 * Makes objects from component libraries: the class identifier, written as text, forms a registry
 * key, the key gives a library path, and the library's entry point gives a factory that makes the
 * object. Each call looks the class up again and uses its factory once. The memory functions use
 * the C heap, so a block from one must be released by the other.
 */
#include "platform/com.h"

#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <dlfcn.h>
#include <unistd.h>

bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::equal(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4));
}

std::string GuidToString(const GUID& guid)
{
    // 38 characters with braces and hyphens, plus the terminating null.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(guid.Data1),
                  unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

namespace platform {

namespace {

constexpr std::size_t kServerPathBytes = 4096;

// The entry point of the in-process server registered for clsid.
HRESULT FindClassObjectEntry(const CLSID& clsid, DllGetClassObjectFunction& entry)
{
    std::string library;
    if (!RegQueryString("HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "", library,
                        kServerPathBytes))
        return REGDB_E_CLASSNOTREG;
    // Only an absolute path: a bare name would send dlopen through the
    // library search path to whatever happens to be found there.
    if (!library.starts_with('/') || access(library.c_str(), F_OK) != 0)
        return CO_E_DLLNOTFOUND;
    // Never closed: objects and factories it made may outlive any caller.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return CO_E_ERRORINDLL;
    entry = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    if (!entry) {
        // Nothing has been obtained from the library yet, so this one case can give the handle
        // back.
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    return S_OK;
}

}  // namespace

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;

    DllGetClassObjectFunction entry = nullptr;
    HRESULT hr = FindClassObjectEntry(clsid, entry);
    if (FAILED(hr))
        return hr;
    IClassFactory* factory = nullptr;
    hr = entry(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // A library that reports success without delivering a factory is treated as faulty rather than
    // called through null.
    if (!factory)
        return CO_E_ERRORINDLL;
    hr = factory->CreateInstance(nullptr, iid, object);
    // Releases the reference the entry point handed over, whether or not an object was made.
    factory->Release();
    // Clears anything a failing factory left behind, so that callers find null after every
    // failure.
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}

void* CoTaskMemAlloc(std::size_t bytes)
{
    // malloc(0) may return null, which a caller would take for lack of memory.
    return std::malloc(bytes ? bytes : 1);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}

}  // namespace platform
