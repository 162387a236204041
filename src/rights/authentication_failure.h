// How the wizard recognises, among the results of the rights-restore
// component, a failed authentication with the server that may be retried.
#pragma once

#include "platform/win_types.h"

// Severity set, facility 4 (interface-specific), code 0x0F10, whatever the
// other bits hold: 0x80040F10 as a rule.
constexpr bool IsAuthenticationFailure(HRESULT hr)
{
    const auto bits = static_cast<DWORD>(hr);
    return (bits & 0x80000000u) && ((bits >> 16) & 0x1FFFu) == 4 && (bits & 0xFFFFu) == 0x0F10;
}
