// The text of the remaining time for the label under a progress bar:
// "残り時間 ： 約 3 分", or its translation. The estimate itself is
// CRemainingTime's.
#pragma once

#include "backupset/remaining_estimate.h"

#include <QString>

#include <chrono>

// "残り時間 ： 約 3 分", "残り時間 ： 約 1 時間 20 分", "残り時間 ： 1 分未満".
QString RemainingTimeText(std::chrono::seconds remaining);
