// What the parts of the archive (the list, the writer, the verify pass and
// the reader) share to answer a call: the text of a failure set together
// with its result code, and a state held for the length of a call, so that a
// call made from inside a sink call finds the part busy and is refused.
#pragma once

#include "archive/volume_format.h"

#include <string>
#include <utility>

class CArchiveError {
public:
    // Returns code, with text (naming the file) as what went wrong.
    HRESULT Fail(HRESULT code, std::string text)
    {
        m_strText = std::move(text);
        return code;
    }
    void Clear() { m_strText.clear(); }
    // Empty when nothing is known beyond the result code.
    const std::string& GetText() const { return m_strText; }

private:
    std::string m_strText;
};

// Puts a part into state busy until it goes out of scope, also by an
// exception; then into the state named by Leave, else back to the state it
// found.
template <typename State>
class CStateScope {
public:
    CStateScope(State& state, State busy) : m_state(state), m_after(state) { m_state = busy; }
    ~CStateScope() { m_state = m_after; }
    CStateScope(const CStateScope&) = delete;
    CStateScope& operator=(const CStateScope&) = delete;

    void Leave(State after) { m_after = after; }

private:
    State& m_state;
    State m_after;
};
