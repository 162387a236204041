#include "pages/remaining_time.h"

#include <QCoreApplication>

// Whole minutes, rounded up: an estimate that says "about 1 minute" for 61
// seconds left would be too hopeful.
QString RemainingTimeText(std::chrono::seconds remaining)
{
    if (remaining.count() < 60)
        return QCoreApplication::translate("RemainingTime", "残り時間 ： 1 分未満");
    const long long minutes = (remaining.count() + 59) / 60;
    if (minutes < 60)
        return QCoreApplication::translate("RemainingTime", "残り時間 ： 約 %1 分").arg(minutes);
    if (minutes % 60 == 0)
        return QCoreApplication::translate("RemainingTime", "残り時間 ： 約 %1 時間").arg(minutes / 60);
    return QCoreApplication::translate("RemainingTime", "残り時間 ： 約 %1 時間 %2 分")
        .arg(minutes / 60)
        .arg(minutes % 60);
}
