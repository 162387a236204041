#include "pages/remaining_time.h"

// Whole minutes, rounded up: an estimate that says "about 1 minute" for 61
// seconds left would be too hopeful.
std::string RemainingTimeText(std::chrono::seconds remaining)
{
    if (remaining.count() < 60)
        return "残り時間 ： 1 分未満";
    const long long minutes = (remaining.count() + 59) / 60;
    if (minutes < 60)
        return "残り時間 ： 約 " + std::to_string(minutes) + " 分";
    const std::string hours = "残り時間 ： 約 " + std::to_string(minutes / 60) + " 時間";
    return minutes % 60 == 0 ? hours : hours + " " + std::to_string(minutes % 60) + " 分";
}
