// The music database component of the Korvale application.
#pragma once

#include "platform/com.h"

#include <string>

// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A02}
constexpr CLSID CLSID_VantisDatabase = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x02}};
// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A12}
constexpr IID IID_IVantisDatabase = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x12}};

// The method table as the Korvale application's component has it: Open at
// position 3, Close at 5, Compact at 15. The positions between hold methods
// this program never calls; our component does not implement them.
class IVantisDatabase : public IUnknown {
public:
    // Opens the database file (drive form, UTF-8); negative when it is missing
    // or not a music database. flags is always 0.
    virtual HRESULT Open(const std::string& path, std::int32_t flags) = 0;
    virtual HRESULT Reserved4() { return E_NOTIMPL; }
    // Closes the file so that it can be copied, deleted and compacted.
    virtual HRESULT Close() = 0;
    virtual HRESULT Reserved6() { return E_NOTIMPL; }
    virtual HRESULT Reserved7() { return E_NOTIMPL; }
    virtual HRESULT Reserved8() { return E_NOTIMPL; }
    virtual HRESULT Reserved9() { return E_NOTIMPL; }
    virtual HRESULT Reserved10() { return E_NOTIMPL; }
    virtual HRESULT Reserved11() { return E_NOTIMPL; }
    virtual HRESULT Reserved12() { return E_NOTIMPL; }
    virtual HRESULT Reserved13() { return E_NOTIMPL; }
    virtual HRESULT Reserved14() { return E_NOTIMPL; }
    // Writes a compacted copy of the closed database source at target;
    // negative, with no target left behind, when that fails.
    virtual HRESULT Compact(const std::string& source, const std::string& target) = 0;

protected:
    ~IVantisDatabase() = default;
};
