#pragma once
// Hints to the operating system about how a block of memory will be used.

#include <cstddef>

namespace tarn::core {

/// The size of a transparent huge page on Linux x86-64 and arm64.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

/// Asks the kernel to back the whole huge pages inside [block, block + bytes)
/// with transparent huge pages, so that filling a large array takes one page
/// fault per 2 MiB instead of one per 4 KiB and walking it misses the TLB far
/// less. Blocks under two huge pages are left alone. The advice changes no
/// contents and may be declined; where the system has no such advice the
/// call does nothing. Never allocates, so an allocation function may call it.
void advise_huge_pages(void* block, std::size_t bytes) noexcept;

}  // namespace tarn::core
