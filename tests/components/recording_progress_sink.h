// A progress sink for the component tests: records every value it is told
// and answers as the test says.
#pragma once

#include "interfaces/dex_progress_sink.h"

#include <cstdint>
#include <functional>
#include <vector>

class RecordingProgressSink final : public CUncountedProgressSink {
public:
    std::int32_t OnProgress(std::int32_t value) override
    {
        values.push_back(value);
        return answer ? answer(value) : 0;
    }

    // The values that move a progress bar (up to 100), without the
    // questions whether to go on that a component asks while it waits.
    std::vector<std::int32_t> Steps() const
    {
        std::vector<std::int32_t> steps;
        for (const std::int32_t value : values)
            if (value <= 100)
                steps.push_back(value);
        return steps;
    }

    std::vector<std::int32_t> values;
    // The answer to a value; 0 (go on) when empty.
    std::function<std::int32_t(std::int32_t)> answer;
};
