#pragma once

#include "chart/large_pages.h"

#include <QList>

#include <algorithm>
#include <utility>
#include <vector>

// The block levels of a summary, whatever its entries hold: level 0 summarises the leaves in
// blocks of 2^fanOutBits, each further level the one below. `take(entry, leafOrEntry)` widens an
// entry by a leaf or by another entry; `empty` is the entry of no values.
namespace summary_levels {

// Builds the levels over `count` leaves, keeping the levels' storage for the next series.
template <int FanOutBits, typename Levels, typename Entry, typename Leaves, typename Take>
void build(Levels& blocks, size_t count, const Leaves& leaves, const Entry& empty, Take take)
{
    constexpr size_t kFanOut = size_t(1) << FanOutBits;
    const auto fill = [&](auto& level, size_t below, const auto& entries) {
        level.assign((below + kFanOut - 1) / kFanOut, empty);
        for (size_t block = 0, i = 0; block < level.size(); ++block) {
            for (const size_t end = std::min(below, i + kFanOut); i < end; ++i)
                take(level[block], entries[i]);
        }
    };
    size_t levels = 0;
    for (; count >= kFanOut; count = blocks[levels - 1].size()) {
        if (blocks.size() <= levels)
            blocks.emplace_back();
        if (levels == 0)
            fill(blocks[0], count, leaves);
        else
            fill(blocks[levels], count, blocks[levels - 1]);
        ++levels;
    }
    blocks.resize(levels);
}

// The entry of leaves [from, to): single entries of a level until both ends lie on a block
// edge, then whole blocks a level up.
template <int FanOutBits, typename Levels, typename Entry, typename Leaves, typename Take>
Entry query(const Levels& blocks, qsizetype count, const Leaves& leaves, qsizetype from, qsizetype to, const Entry& empty,
            Take take)
{
    constexpr qsizetype kFanOut = qsizetype(1) << FanOutBits;
    Entry result = empty;
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, count);
    const auto edges = [&](const auto& level) {
        while (from < to && from % kFanOut != 0)
            take(result, level[from++]);
        while (to > from && to % kFanOut != 0)
            take(result, level[--to]);
        from /= kFanOut;
        to /= kFanOut;
    };
    edges(leaves);
    for (const auto& level : blocks) {
        if (from >= to)
            break;
        edges(level);
    }
    return result;
}

}  // namespace summary_levels

// Smallest and largest finite value of any index range of a series, in a number of steps that
// grows with the logarithm of the range's length rather than with the length: the values are
// summarised in blocks of 4, 16, 64 … entries, built once in linear time. A chart of a million
// candles asks for the extremes of every pixel column at each paint.
class RangeExtremes {
public:
    struct Span {
        double low;
        double high;
        // Whether some value of the range is not finite.
        bool gap;
        bool empty() const { return !(low <= high); }
    };

    static constexpr int kFanOutBits = 2;
    static constexpr int kFanOut = 1 << kFanOutBits;

    RangeExtremes() = default;
    // `valueAt(i)` for i in [0, count) gives the values.
    template <typename ValueAt>
    RangeExtremes(qsizetype count, ValueAt valueAt)
    {
        assign(count, valueAt);
    }
    // The same, reusing the storage of the values summarised before.
    template <typename ValueAt>
    void assign(qsizetype count, ValueAt valueAt)
    {
        double* out = prepare(count);
        for (qsizetype i = 0; i < count; ++i)
            out[i] = valueAt(i);
        summarise();
    }
    // Summarises a list it shares rather than copies, reusing the storage of its summaries.
    void assign(const QList<double>& shared)
    {
        values = shared;
        summarise();
    }
    // Lets go of the values, keeping the storage of the summaries for the next assign.
    void release() { values = {}; }
    // For filling several summaries in one pass over their source: room for `count` values
    // (the old storage reused), to be filled and then summarised.
    double* prepare(qsizetype count)
    {
        values.resize(count);
        return values.data();
    }
    void summarise();

    qsizetype size() const { return values.size(); }
    double value(qsizetype i) const { return values[i]; }

    // Extremes of [from, to); empty (low > high) when no value there is finite.
    Span query(qsizetype from, qsizetype to) const;

    // Starts loading what a query with an end near `index` reads there. A long series lies far
    // outside the caches; a caller that walks ranges in order asks ahead, so that these loads
    // overlap its work on the range before.
    void prefetch(qsizetype index) const
    {
        if (index < 0 || index >= size())
            return;
        __builtin_prefetch(values.constData() + index);
        for (size_t level = 0; level < blocks.size(); ++level) {
            index /= kFanOut;
            __builtin_prefetch(blocks[level].data() + index);
        }
    }

    // Number of summary levels; level k >= 1 holds blocks of 4^k values.
    int levels() const { return int(blocks.size()) + 1; }
    // Extremes of block `index` of level k >= 1 (values [index x 4^k, (index + 1) x 4^k)).
    const Span& block(int level, qsizetype index) const { return blocks[size_t(level - 1)][size_t(index)]; }

private:
    QList<double> values;
    std::vector<std::vector<Span, large_pages::Allocator<Span>>> blocks;
};
