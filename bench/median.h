#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// The middle of the rounds: one slow round on a busy machine does not move it.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each round's value of one figure divided by its baseline's in the same round: the two met the
// same moment of a shared machine.
inline std::vector<double> ratios_by_round(const std::vector<double> &values,
                                           const std::vector<double> &baselines)
{
    std::vector<double> ratios;
    for (size_t round = 0; round < values.size() && round < baselines.size(); ++round)
        ratios.push_back(values[round] / baselines[round]);
    return ratios;
}

// Prints "NAME: MEDIAN (goal <= GOAL; rounds LOWEST to HIGHEST)", so that a reader can tell a
// figure that misses its goal from one the machine's noise spread across it. GOAL may be a word,
// such as "information".
inline void print_figure(const char *name,
                         const std::vector<double> &rounds,
                         const char *goal,
                         int decimals = 3)
{
    const auto [lowest, highest] = std::minmax_element(rounds.begin(), rounds.end());
    const bool bound = goal[0] >= '0' && goal[0] <= '9';
    std::printf("%s: %.*f (%s%s; rounds %.*f to %.*f)\n",
                name,
                decimals,
                median(rounds),
                bound ? "goal <= " : "",
                goal,
                decimals,
                *lowest,
                decimals,
                *highest);
}
