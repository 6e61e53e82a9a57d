#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace marlune {

// An allocator for the filter tables the fast reconstruction looks up at random, 16 times a block
// and channel: their memory comes in 2 MiB pieces, aligned, which Linux backs with huge pages
// where it can. With 4 KiB pages the tables of two stereo frames in flight span some 64 pages,
// which with the rest of what the sample loop touches is more than the processor's first-level
// address cache holds, and the look-ups then wait for address translation; a huge page covers
// them all.
template <typename T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t hugePageSize = std::size_t{2} << 20;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = (count * sizeof(T) + hugePageSize - 1) / hugePageSize * hugePageSize;
        void* memory = std::aligned_alloc(hugePageSize, bytes);
        if (memory == nullptr)
            throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(memory, bytes, MADV_HUGEPAGE); // a hint: without huge pages the tables still work
#endif
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using HugePageVector = std::vector<T, HugePageAllocator<T>>;

} // namespace marlune
