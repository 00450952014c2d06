// The stb image headers as this tool uses them: reading PNG, BMP and GIF from memory and
// writing PNG to memory, nothing else. Every file that uses stb includes it from here, so all
// see the same settings; stb.cpp compiles the implementation, once.
#ifndef QJBMP_STB_H
#define QJBMP_STB_H

#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_THREAD_LOCALS      // one thread; no TLS runtime in the Windows exes
#define STBI_MAX_DIMENSIONS 16384  // a second guard: picture.cpp refuses far smaller ones first
#define STBI_WRITE_NO_STDIO

#include <stb_image.h>
#include <stb_image_write.h>

#endif
