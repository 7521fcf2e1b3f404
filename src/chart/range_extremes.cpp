/*
 * Defines how a value or a finished block widens a span, and hands these rules to the shared level
 * builder and query, which must use the same fan-out.
 */
#include "chart/range_extremes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double kSpanInfinity = std::numeric_limits<double>::infinity();
// Low starts above high, so the first finite value replaces both.
constexpr RangeExtremes::Span kNothing{kSpanInfinity, -kSpanInfinity, false};

inline void widenSpan(RangeExtremes::Span& span, double v)
{
    if (std::isfinite(v)) {
        span.low = std::min(span.low, v);
        span.high = std::max(span.high, v);
    } else {
        // The extremes stay untouched: 3, NaN, 5 gives low 3, high 5 and a gap.
        span.gap = true;
    }
}

inline void widenSpan(RangeExtremes::Span& span, const RangeExtremes::Span& other)
{
    span.low = std::min(span.low, other.low);
    span.high = std::max(span.high, other.high);
    span.gap = span.gap || other.gap;
}

}  // namespace

void RangeExtremes::summarise()
{
    summary_levels::build<kFanOutBits>(blocks, size_t(values.size()), std::as_const(values), kNothing,
                                       [](Span& span, const auto& v) { widenSpan(span, v); });
}

RangeExtremes::Span RangeExtremes::query(qsizetype from, qsizetype to) const
{
    return summary_levels::query<kFanOutBits>(blocks, size(), values, from, to, kNothing,
                                              [](Span& span, const auto& v) { widenSpan(span, v); });
}
