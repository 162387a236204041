/*
 * Rewrites one status line on stderr. Show passes the text through Printable, cuts it one column
 * short of the terminal's width and writes it over the previous line; Clear, which the destructor
 * also calls, takes it away. Whether anything is written at all is settled once, in the
 * constructor, from the mode and from whether stderr is a terminal.
 */
#include "cli/progress_line.h"

#include "cli/cli_support.h"

#include <algorithm>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr std::size_t kDefaultColumns = 80;

std::size_t TerminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kDefaultColumns;
}

// East Asian wide and full-width characters take two columns.
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::string CutToColumns(const std::string& text, std::size_t columns)
{
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, text.size() - at);
        // The lead byte of a sequence of n bytes keeps its low 7 - n bits: 0xE4 begins three bytes
        // and leaves 0x4, to which each following byte adds six bits.
        char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t i = 1; i < length; ++i)
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
        const std::size_t width = IsWide(c) ? 2 : 1;
        // A wide character that would straddle the limit is left out whole: of three wide ones, 5
        // columns take two.
        if (used + width > columns)
            break;
        used += width;
        at += length;
    }
    return text.substr(0, at);
}

ProgressLine::ProgressLine(ProgressMode mode)
    : m_enabled(mode == ProgressMode::Always || (mode == ProgressMode::Terminal && isatty(STDERR_FILENO) == 1)),
      m_terminal(m_enabled && isatty(STDERR_FILENO) == 1)
{}

ProgressLine::~ProgressLine()
{
    Clear();
}

void ProgressLine::Show(const std::string& text)
{
    if (!m_enabled)
        return;
    // One column is left free: a line that fills the last one wraps on some terminals.
    const std::string line = CutToColumns(Printable(text), TerminalColumns() - 1);
    std::cerr << (m_terminal ? "\r\033[K" : "\r") << line << std::flush;
    m_shown = true;
}

void ProgressLine::Clear()
{
    // m_shown keeps a second Clear, such as the destructor's, from writing anything.
    if (m_shown)
        std::cerr << (m_terminal ? "\r\033[K" : "\n") << std::flush;
    m_shown = false;
}

}  // namespace cli
