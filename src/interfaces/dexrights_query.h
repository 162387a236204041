// The rights-information query component of the Korvale application: does the
// installation hold rights information that a backup can save?
#pragma once

#include "platform/com.h"

#include <cstdint>

// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A01}
constexpr CLSID CLSID_DexRightsQuery = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x01}};
// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A11}
constexpr IID IID_IDexRightsQuery = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x11}};

// The method table as the Korvale application's component has it:
// HasRightsInfo at position 9. Positions 3 to 8 hold methods this program
// never calls; our component does not implement them.
class IDexRightsQuery : public IUnknown {
public:
    virtual HRESULT Reserved3() { return E_NOTIMPL; }
    virtual HRESULT Reserved4() { return E_NOTIMPL; }
    virtual HRESULT Reserved5() { return E_NOTIMPL; }
    virtual HRESULT Reserved6() { return E_NOTIMPL; }
    virtual HRESULT Reserved7() { return E_NOTIMPL; }
    virtual HRESULT Reserved8() { return E_NOTIMPL; }

    // Sets *count (which the caller set to 0) to the number of licences the
    // installation holds; leaves it 0 when there are none.
    virtual HRESULT HasRightsInfo(std::int32_t* count) = 0;

protected:
    ~IDexRightsQuery() = default;
};
