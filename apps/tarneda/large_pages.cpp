// The program's allocation function: the library's default (malloc, the new
// handler, std::bad_alloc), plus a hint to the kernel for large blocks.
//
// A run over a large structure holds a few big arrays (the atoms, their
// Lennard-Jones records, the fragment-pair table). On Linux each fresh 4 KiB
// page costs a page fault on first touch, and walking hundreds of megabytes
// of small pages misses the TLB all the time; asking for transparent huge
// pages on such blocks takes one fault per 2 MiB and halves the time of a
// million-atom run. The hint is advisory (the kernel may decline it) and
// leaves the allocation itself to malloc, so operator delete stays the
// library's own, which frees with free.
//
// Only the executable replaces the function, never the libraries, and not
// in sanitizer builds, whose runtimes track operator new themselves.

#include <cstddef>
#include <cstdlib>
#include <new>

#include "core/memory.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TARNEDA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNEDA_SANITIZED 1
#endif

#if defined(__linux__) && !defined(TARNEDA_SANITIZED)
void* operator new(std::size_t size) {
    const std::size_t bytes = size == 0 ? 1 : size;
    for (;;) {
        if (void* block = std::malloc(bytes)) {
            tarn::core::advise_huge_pages(block, bytes);
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}
#endif
