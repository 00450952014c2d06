// The stb image headers as this tool uses them: reading PNG from memory (BMP and GIF have
// readers of our own, bmp.h and gif.h) and writing PNG to memory, nothing else. Every file that
// uses stb includes it from here, so all see the same settings; stb.cpp compiles the
// implementation, once.
#ifndef QJBMP_STB_H
#define QJBMP_STB_H

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_THREAD_LOCALS      // one thread; no TLS runtime in the Windows exes
#define STBI_MAX_DIMENSIONS 16384  // a second guard: picture.cpp refuses far smaller ones first
#define STBI_WRITE_NO_STDIO

#include <cstddef>
#include <cstdlib>

// stbMalloc and stbRealloc are what the decoder allocates through. One allocation may take at
// most stbAllocationMax bytes, far more than the largest picture taken needs: a small file that
// claims a huge chunk is refused, not allocated for.
inline constexpr std::size_t stbAllocationMax = std::size_t{64} << 20;
void *stbMalloc(std::size_t size);
void *stbRealloc(void *pointer, std::size_t size);
#define STBI_MALLOC(size) stbMalloc(size)
#define STBI_REALLOC(pointer, size) stbRealloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)

#include <stb_image.h>
#include <stb_image_write.h>

#endif
