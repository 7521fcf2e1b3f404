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
    // Each level summarises the one below, block by block; the levels' storage is kept for
    // the next series.
    const auto fill = [](std::vector<Span>& level, size_t count, const auto& below) {
        level.assign((count + kFanOut - 1) / kFanOut, Span{kInfinity, -kInfinity, false});
        for (size_t block = 0, i = 0; block < level.size(); ++block) {
            Span& span = level[block];
            for (const size_t end = std::min(count, i + kFanOut); i < end; ++i)
                take(span, below[i]);
        }
    };
    size_t levels = 0;
    for (size_t count = size_t(values.size()); count >= size_t(kFanOut); count = blocks[levels - 1].size()) {
        if (blocks.size() <= levels)
            blocks.emplace_back();
        if (levels == 0)
            fill(blocks[0], count, values);
        else
            fill(blocks[levels], count, blocks[levels - 1]);
        ++levels;
    }
    blocks.resize(levels);
}

RangeExtremes::Span RangeExtremes::query(qsizetype from, qsizetype to) const
{
    Span span{kInfinity, -kInfinity, false};
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, size());
    // Single entries of a level until both ends lie on a block edge, then whole blocks a level up.
    const auto edges = [&span, &from, &to](const auto& level) {
        while (from < to && from % kFanOut != 0)
            take(span, level[from++]);
        while (to > from && to % kFanOut != 0)
            take(span, level[--to]);
        from /= kFanOut;
        to /= kFanOut;
    };
    edges(values);
    for (const std::vector<Span>& level : blocks) {
        if (from >= to)
            break;
        edges(level);
    }
    return span;
}
