// In-process components, the way COM serves them: a class identifier names a
// shared library in the registry file, the library hands out a class
// factory, the factory makes the object.
//
// Registration (registry.ini):
//   [HKEY_CLASSES_ROOT\CLSID\{6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A01}\InprocServer32]
//   @=/usr/lib/korvale/libdexrights.so
// A library exports
//   extern "C" HRESULT DllGetClassObject(const GUID& clsid, const GUID& iid, void** object);
// which answers IID_IClassFactory for the classes it serves.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

using ULONG = std::uint32_t;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using CLSID = GUID;
using IID = GUID;

bool operator==(const GUID& a, const GUID& b);
// "{6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A01}", upper-case hex.
std::string GuidToString(const GUID& guid);

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT CO_E_DLLNOTFOUND = HRESULT(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = HRESULT(0x800401F9u);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(int lock) = 0;

protected:
    ~IClassFactory() = default;
};

using DllGetClassObjectFunction = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);

namespace platform {

// CoCreateInstance: the object of class clsid, asked for interface iid. Only
// in-process servers without an outer object are served. *object is null on
// failure; E_POINTER when object is null, CLASS_E_NOAGGREGATION for an outer
// object, REGDB_E_CLASSNOTREG when the class is not in the registry or context
// lacks CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND when the registered path is not
// an absolute path to an existing file, CO_E_ERRORINDLL when that file cannot
// be loaded or has no DllGetClassObject, else the answer of DllGetClassObject
// or of the factory. Libraries stay loaded until the process ends. Safe to
// call from any thread.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object);

// The COM task allocator, through which a component hands memory to its
// caller: one heap for the program and every component library it loads.
// CoTaskMemAlloc returns null when out of memory; CoTaskMemFree ignores null.
void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* memory);

}  // namespace platform
