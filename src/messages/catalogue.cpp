// The Japanese catalogue built into the Linux programs, as it is into the Windows exes:
// the bytes of the .mo file that msgfmt compiles from po/ja.po (QJBMP_CATALOGUE_FILE, its path
// in the build folder), at qjbmpCatalogue, and their number, qjbmpCatalogueSize, which the
// assembler counts. messages-posix.cpp reads them.
// The Linux builds name the file; elsewhere (a static check of the sources, say) it is empty,
// and a program that needs it would not link.
#ifdef QJBMP_CATALOGUE_FILE

// NOLINTNEXTLINE(hicpp-no-assembler): the assembler includes the file's bytes as they are
__asm__(".section .rodata\n"
        ".balign 4\n"
        ".globl qjbmpCatalogue\n"
        ".hidden qjbmpCatalogue\n"
        "qjbmpCatalogue:\n"
        ".incbin \"" QJBMP_CATALOGUE_FILE "\"\n"
        "qjbmpCatalogueEnd:\n"
        ".balign 4\n"
        ".globl qjbmpCatalogueSize\n"
        ".hidden qjbmpCatalogueSize\n"
        "qjbmpCatalogueSize:\n"
        ".long qjbmpCatalogueEnd - qjbmpCatalogue\n"
        ".previous\n");
#endif
