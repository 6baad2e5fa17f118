#include "core/memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using tarn::core::advise_huge_pages;
using tarn::core::kHugePageBytes;

// The advice never changes what the memory holds, whether the block is large
// enough to be advised, unaligned, or too small to contain a whole huge page.
TEST(CoreMemory, AdviceKeepsContents) {
    const std::size_t large = 3 * kHugePageBytes + 12345;
    std::vector<std::uint8_t> block(large);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const std::vector<std::uint8_t> before = block;
    const std::size_t sizes[] = {0, 1, 4096, 2 * kHugePageBytes - 1, 2 * kHugePageBytes,
                                 large - 1};
    for (const std::size_t size : sizes) {
        advise_huge_pages(block.data(), size);
        advise_huge_pages(block.data() + 1, size);
    }
    EXPECT_EQ(block, before);
}

TEST(CoreMemory, NullBlockIsIgnored) {
    advise_huge_pages(nullptr, 0);
    advise_huge_pages(nullptr, 4 * kHugePageBytes);
    SUCCEED();
}

}  // namespace
