#pragma once
// Times of the benchmarks that report percentiles of their own measures.
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// The p-th percentile of the values (p from 0 to 1), the nearest rank; 0 when there are none.
inline double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// Milliseconds from a to b.
inline double ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace bench
