#pragma once

#include <cstddef>

// Storage for the long arrays the paint pass reads at scattered places (a compact copy of the
// candles, summaries of a million values). On small pages nearly every such read also misses
// the processor's address translation cache; on 2 MB pages, where the system grants them,
// the translations of a whole series fit there.
namespace large_pages {

void* allocate(std::size_t bytes);
void release(void* data, std::size_t bytes);

template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&)
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(large_pages::allocate(n * sizeof(T))); }
    void deallocate(T* data, std::size_t n) { large_pages::release(data, n * sizeof(T)); }
    template <typename U>
    bool operator==(const Allocator<U>&) const
    {
        return true;
    }
};

}  // namespace large_pages
