#include "chart/range_extremes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

inline void take(RangeExtremes::Span& span, double v)
{
    if (std::isfinite(v)) {
        span.low = std::min(span.low, v);
        span.high = std::max(span.high, v);
    } else {
        span.gap = true;
    }
}

inline void take(RangeExtremes::Span& span, const RangeExtremes::Span& other)
{
    span.low = std::min(span.low, other.low);
    span.high = std::max(span.high, other.high);
    span.gap = span.gap || other.gap;
}

}  // namespace

void RangeExtremes::summarise()
{
    blocks.clear();
    qsizetype count = size();
    if (count < kFanOut)
        return;
    std::vector<Span> level(size_t((count + kFanOut - 1) / kFanOut), Span{kInfinity, -kInfinity, false});
    for (qsizetype i = 0; i < count; ++i)
        take(level[size_t(i / kFanOut)], values[size_t(i)]);
    blocks.push_back(std::move(level));
    while (blocks.back().size() >= size_t(kFanOut)) {
        const std::vector<Span>& below = blocks.back();
        std::vector<Span> above((below.size() + kFanOut - 1) / kFanOut, Span{kInfinity, -kInfinity, false});
        for (size_t i = 0; i < below.size(); ++i)
            take(above[i / kFanOut], below[i]);
        blocks.push_back(std::move(above));
    }
}

RangeExtremes::Span RangeExtremes::query(qsizetype from, qsizetype to) const
{
    Span span{kInfinity, -kInfinity, false};
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, size());
    // Single values until both ends lie on a block edge, then whole blocks a level up.
    while (from < to && from % kFanOut != 0)
        take(span, values[size_t(from++)]);
    while (to > from && to % kFanOut != 0)
        take(span, values[size_t(--to)]);
    from /= kFanOut;
    to /= kFanOut;
    for (const std::vector<Span>& level : blocks) {
        if (from >= to)
            return span;
        while (from < to && from % kFanOut != 0)
            take(span, level[size_t(from++)]);
        while (to > from && to % kFanOut != 0)
            take(span, level[size_t(--to)]);
        from /= kFanOut;
        to /= kFanOut;
    }
    return span;
}
