// The callback interface through which the rights components report progress
// to the wizard and learn that the user has cancelled. The wizard hands the
// components a sink together with this interface's identifier.
#pragma once

#include "platform/com.h"

#include <cstdint>

// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A16}
constexpr IID IID_IDexProgressSink = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x16}};

class IDexProgressSink : public IUnknown {
public:
    // value: the share done, 0 to 100. Called on the thread that called the
    // component. A non-zero answer asks the component to stop.
    virtual std::int32_t OnProgress(std::int32_t value) = 0;

protected:
    ~IDexProgressSink() = default;
};

// The IUnknown part of a sink that lives exactly as long as the window that
// implements it: nothing is counted, nothing is deleted.
class CUncountedProgressSink : public IDexProgressSink {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (!(iid == IID_IUnknown || iid == IID_IDexProgressSink)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDexProgressSink*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

protected:
    ~CUncountedProgressSink() = default;
};
