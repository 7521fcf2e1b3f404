#pragma once

#include <QList>

#include <utility>
#include <vector>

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
    std::vector<std::vector<Span>> blocks;
};
