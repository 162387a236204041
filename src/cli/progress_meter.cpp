/*
 * Turns a count of bytes done into the text of a progress line. Start fixes the total and the
 * moment that speed and remaining time are measured from, so it comes before the Updates of a run.
 * Update drops calls that follow the last shown line too closely, and Text puts the others into
 * words.
 */
#include "cli/progress_meter.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace cli {
namespace {

// Before this much time the speed is not shown: it would jump about.
constexpr std::chrono::seconds kRateAfter{1};

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ByteCount(std::uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    // Stops at TiB however large the value, so 5 * 1024 TiB reads 5120.0 TiB; 1536 bytes skip the
    // loop and read 1.5 KiB.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string Duration(std::chrono::seconds remaining)
{
    if (remaining.count() < 60)
        return std::to_string(remaining.count()) + " s";
    // Rounded up before hours are split off: 61 s gives 2 min, and 3541 s gives 60 minutes, thus 1
    // h.
    const long long minutes = (remaining.count() + 59) / 60;
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    const std::string hours = std::to_string(minutes / 60) + " h";
    return minutes % 60 == 0 ? hours : hours + " " + std::to_string(minutes % 60) + " min";
}

ProgressMeter::ProgressMeter(ProgressMode mode) : m_line(mode)
{}

void ProgressMeter::Start(std::optional<std::uint64_t> total)
{
    m_total = total;
    m_start = CRemainingTime::Clock::now();
    m_remaining.Restart(0, m_start);
    // With no last time, the first Update of a run is shown at once.
    m_lastShown.reset();
}

void ProgressMeter::Update(std::uint64_t done, const std::string& volume, const std::string& file)
{
    if (!m_line.Enabled())
        return;
    const auto now = CRemainingTime::Clock::now();
    if (m_lastShown && now - *m_lastShown < kInterval)
        return;
    m_lastShown = now;
    m_line.Show(Text(done, volume, file, now));
}

std::string ProgressMeter::Text(std::uint64_t done, const std::string& volume, const std::string& file,
                                CRemainingTime::Clock::time_point now) const
{
    std::string text;
    if (m_total) {
        // A total of 0 counts as done, which also avoids a division by zero; more bytes than
        // expected still read 100%.
        const std::uint64_t percent = *m_total == 0 ? 100 : std::min<std::uint64_t>(done * 100 / *m_total, 100);
        text = std::to_string(percent) + "% " + ByteCount(done) + " of " + ByteCount(*m_total);
    } else {
        text = ByteCount(done);
    }
    const auto elapsed = std::chrono::duration<double>(now - m_start);
    // The speed is the mean since Start, not that of the last moments.
    if (elapsed >= kRateAfter)
        text += ", " + ByteCount(std::uint64_t(double(done) / elapsed.count())) + "/s";
    if (m_total)
        if (const auto estimate = m_remaining.Estimate(done, *m_total, now))
            text += ", about " + Duration(*estimate) + " left";
    return text + ", " + NameOf(volume) + ": " + file;
}

}  // namespace cli
