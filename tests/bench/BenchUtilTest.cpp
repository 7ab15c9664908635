// The benchmarks' shared timing: two things compared in turns, and the median of the ratios
// of each turn.
#include "../../bench/BenchUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(BenchPairs, TimesBothSidesInTurns) {
    std::string order;
    const PairedSamples samples = TimePairs(
        4, [&] { order += 'A'; }, [&] { order += 'B'; });
    EXPECT_EQ(order, "ABABABAB");
    EXPECT_EQ(samples.a.size(), 4u);
    EXPECT_EQ(samples.b.size(), 4u);
    for (std::size_t i = 0; i < samples.a.size(); ++i) {
        EXPECT_GE(samples.a[i], 0.0);
        EXPECT_GE(samples.b[i], 0.0);
    }
}

TEST(BenchPairs, TheRatioIsTheMedianOfThePairsRatios) {
    struct Row {
        const char* name;
        std::vector<double> a;
        std::vector<double> b;
        double scale;
        double expected;
    };
    const Row rows[] = {
        // The machine slows down tenfold halfway: each pair still shows 2, where the first
        // half's a against the second half's b would show 0.2.
        {"a machine that changes speed", {2, 2, 2, 20, 20, 20}, {1, 1, 1, 10, 10, 10}, 1, 2},
        {"odd number of pairs", {3, 1, 8}, {1, 1, 2}, 1, 3},
        {"even number of pairs: the middle two", {1, 2, 3, 4}, {1, 1, 1, 1}, 1, 2.5},
        {"one pair far out moves nothing", {1, 1, 1, 1000, 1}, {1, 1, 1, 1, 1}, 1, 1},
        {"b weighed as several of itself", {10, 20}, {1, 2}, 5, 2},
        {"pairs whose b took no time are left out", {4, 9, 6}, {2, 0, 3}, 1, 2},
        {"no pair with time on b", {1, 2}, {0, 0}, 1, 0},
        {"no pairs", {}, {}, 1, 0},
        {"the pairs both sides have", {2, 4, 6, 100}, {1, 2, 3}, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(MedianRatio(row.a, row.b, row.scale), row.expected);
    }
    EXPECT_DOUBLE_EQ(MedianRatio(PairedSamples{{6, 8, 10}, {2, 2, 2}}), 4);
}
