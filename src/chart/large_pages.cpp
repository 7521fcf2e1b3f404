#include "chart/large_pages.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

// Arrays below this stay on the ordinary heap: a large page would mostly go unused.
constexpr std::size_t kLargeArray = kLargePage / 2;

std::size_t mapped(std::size_t bytes)
{
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

}  // namespace

namespace large_pages {

void* allocate(std::size_t bytes)
{
    if (bytes < kLargeArray)
        return ::operator new(bytes);
    // A large page must start on a large page boundary: map one page more than needed and
    // give back what lies before and after the aligned part.
    const std::size_t size = mapped(bytes);
    void* raw = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::size_t tail = start + size + kLargePage - (aligned + size))
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* data = reinterpret_cast<void*>(aligned);
    // Only advice: without large pages the memory works as well, on small pages.
    madvise(data, size, MADV_HUGEPAGE);
    return data;
}

void release(void* data, std::size_t bytes)
{
    if (!data)
        return;
    if (bytes < kLargeArray) {
        ::operator delete(data);
        return;
    }
    munmap(data, mapped(bytes));
}

}  // namespace large_pages
