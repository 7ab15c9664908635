#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Median of a series of durations in milliseconds.
inline double MedianMs(std::vector<double> samples) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const size_t mid = samples.size() / 2;
    return samples.size() % 2 != 0 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2.0;
}

template <typename F> std::vector<double> TimeEach(int rounds, F&& f) {
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return samples;
}

// The samples of two things timed in turn, A B A B ...: a[i] and b[i] ran side by side.
struct PairedSamples {
    std::vector<double> a;
    std::vector<double> b;
};

// Times a, then b, pairs times over; each sample in milliseconds. A machine whose speed
// changes during the run then weighs on both sides of a pair alike.
template <typename A, typename B> PairedSamples TimePairs(int pairs, A&& a, B&& b) {
    PairedSamples samples;
    samples.a.reserve(static_cast<size_t>(pairs));
    samples.b.reserve(static_cast<size_t>(pairs));
    for (int i = 0; i < pairs; ++i) {
        const std::vector<double> one = TimeEach(1, a);
        samples.a.push_back(one.front());
        const std::vector<double> other = TimeEach(1, b);
        samples.b.push_back(other.front());
    }
    return samples;
}

// The median of the per-pair ratios a[i] / (scale * b[i]), over the pairs whose b took time;
// 0 when none did. scale weighs b as that many of itself (b timed one exchange where a made
// ten: 10).
inline double MedianRatio(const std::vector<double>& a, const std::vector<double>& b,
                          double scale = 1.0) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (b[i] > 0 && scale > 0) {
            ratios.push_back(a[i] / (scale * b[i]));
        }
    }
    return MedianMs(std::move(ratios));
}

inline double MedianRatio(const PairedSamples& samples, double scale = 1.0) {
    return MedianRatio(samples.a, samples.b, scale);
}

// The resident memory of a process in MB, now: "self" for this one, or a process's id.
inline double ResidentMb(const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

inline void PrintBench(const char* name, double median, const char* unit) {
    std::printf("BENCH %s %.4f %s\n", name, median, unit);
}

inline void PrintRatio(const char* name, double value) {
    std::printf("RATIO %s %.2f\n", name, value);
}
