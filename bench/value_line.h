// One line of a measuring program's output: a figure's name, the min, median
// and max of its repetitions, then each repetition's own value after "each",
// so that a report can merge the repetitions of several processes.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmora::bench {

inline void PrintValueLine(const char* name, const std::vector<double>& values) {
    if (values.empty()) {
        return;
    }
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-44s min %9.2f  median %9.2f  max %9.2f  each", name, sorted.front(),
                sorted[sorted.size() / 2], sorted.back());
    for (const double value : values) {
        std::printf(" %.3f", value);
    }
    std::printf("\n");
}

}  // namespace velmora::bench
