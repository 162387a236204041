// The text of the remaining time for the label under a progress bar:
// "残り時間 ： 約 3 分". The estimate itself is CRemainingTime's.
#pragma once

#include "backupset/remaining_estimate.h"

#include <chrono>
#include <string>

// "残り時間 ： 約 3 分", "残り時間 ： 約 1 時間 20 分", "残り時間 ： 1 分未満".
std::string RemainingTimeText(std::chrono::seconds remaining);
