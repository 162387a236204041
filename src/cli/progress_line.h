// One line on stderr rewritten in place: kvbackup's progress.
#pragma once

#include <string>

namespace cli {

// When the line is shown: on a terminal only (the default), always
// (--progress), or never (--quiet).
enum class ProgressMode { Terminal, Always, Never };

class ProgressLine {
public:
    explicit ProgressLine(ProgressMode mode = ProgressMode::Terminal);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool Enabled() const { return m_enabled; }
    // Replaces the line with text (through Printable), cut to the width of
    // the terminal (80 columns when stderr is none).
    void Show(const std::string& text);
    // Takes the line away, so that a message or the next output begins a
    // line of its own.
    void Clear();

private:
    bool m_enabled;
    bool m_terminal;
    bool m_shown = false;
};

// text cut to at most columns display columns (a wide character counts two),
// never inside a UTF-8 sequence.
std::string CutToColumns(const std::string& text, std::size_t columns);

}  // namespace cli
