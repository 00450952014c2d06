// The Japanese catalogue built into the static Linux programs, as it is into the Windows exes:
// the bytes of the .mo file that msgfmt compiles from po/ja.po (QJBMP_CATALOGUE_FILE, its path
// in the build folder), between qjbmpCatalogueStart and qjbmpCatalogueEnd. messages.cpp reads it.
#ifndef QJBMP_CATALOGUE_FILE
#error "QJBMP_CATALOGUE_FILE names the compiled catalogue to build in"
#endif

// NOLINTNEXTLINE(hicpp-no-assembler): the assembler includes the file's bytes as they are
__asm__(".section .rodata\n"
        ".balign 4\n"
        ".globl qjbmpCatalogueStart\n"
        ".hidden qjbmpCatalogueStart\n"
        "qjbmpCatalogueStart:\n"
        ".incbin \"" QJBMP_CATALOGUE_FILE "\"\n"
        ".globl qjbmpCatalogueEnd\n"
        ".hidden qjbmpCatalogueEnd\n"
        "qjbmpCatalogueEnd:\n"
        ".previous\n");
