/*
 * Builds each ratio table on first use. ratioTableFor sends every supported phase limit to its own
 * function-local static, which is made once by the Farey next-term recurrence and then kept for
 * the whole program. Any other limit gets null.
 */
#include <cmath>
#include <memory>

#include "colorscience/filter_prototypes.h"

namespace CameraImageCore {

namespace {

// The Farey sequence of order n from 1/n to 1/1, by the next-term recurrence.
std::unique_ptr<RatioTable> makeRatioTable(int n) {
    auto table = std::make_unique<RatioTable>();
    // The pair a/b, c/d starts at 0/1 and 1/n, and each pass moves it one term on and records a/b.
    // So n = 2 gives the rows {0.5, 2, 1} and {1, 1, 1}.
    int a = 0, b = 1, c = 1, d = n;
    while (c <= n) {
        int k = (n + b) / d;
        int e = k * c - a, f = k * d - b;
        a = c;
        b = d;
        c = e;
        d = f;
        double ratio = std::round(static_cast<double>(a) / b * 1e6) / 1e6;
        table->rows.push_back({ratio, static_cast<double>(b), static_cast<double>(a)});
        if (a == 1 && b == 1) break;
    }
    table->rowCount = static_cast<int32_t>(table->rows.size());
    return table;
}

template <int N>
const RatioTable* cached() {
    static const std::unique_ptr<RatioTable> table = makeRatioTable(N);
    return table.get();
}

}  // namespace

const RatioTable* ratioTableFor(uint32_t maxPhaseNumber) {
    switch (maxPhaseNumber) {
    case 8: return cached<8>();
    case 16: return cached<16>();
    case 32: return cached<32>();
    case 64: return cached<64>();
    case 128: return cached<128>();
    case 256: return cached<256>();
    default: return nullptr;
    }
}

}  // namespace CameraImageCore
