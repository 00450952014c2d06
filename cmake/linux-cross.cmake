# What the toolchain files of the Arm Linux builds share (cmake/aarch64-linux-gnu.cmake,
# cmake/arm-linux-gnueabihf.cmake), each after setting CMAKE_SYSTEM_PROCESSOR,
# QJBMP_CROSS_TRIPLET (Debian's cross compiler g++-TRIPLET builds) and QJBMP_QEMU (the
# qemu-user-static program that runs the target's programs here).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QJBMP_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QJBMP_CROSS_TRIPLET}-g++)
# The cross C library in /usr/TRIPLET, and the target's libraries of Debian's multiarch (zlib:
# zlib1g-dev:arm64 or :armhf) in /usr/lib/TRIPLET, with their architecture-independent headers.
set(CMAKE_FIND_ROOT_PATH /usr/${QJBMP_CROSS_TRIPLET} /)
set(CMAKE_LIBRARY_ARCHITECTURE ${QJBMP_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# What the build runs of its own programs (the bash completions, from their --help) runs
# under qemu, with the target's C library for the dynamically linked ones.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QJBMP_QEMU} -L /usr/${QJBMP_CROSS_TRIPLET})
