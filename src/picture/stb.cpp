// The one translation unit that compiles stb's decoder and encoder, and the decoder's
// allocator.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb.h"

void *stbMalloc(std::size_t size) { return size <= stbAllocationMax ? std::malloc(size) : nullptr; }

void *stbRealloc(void *pointer, std::size_t size) {
    return size <= stbAllocationMax ? std::realloc(pointer, size) : nullptr;  // the old block stays
}
