# Cross-building the Linux programs for 32-bit Arm with hardware floating point (Debian's
# armhf: ARMv7 and later) with Debian's g++-arm-linux-gnueabihf; qemu-user-static's
# qemu-arm-static runs them here.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(QJBMP_CROSS_TRIPLET arm-linux-gnueabihf)
set(QJBMP_QEMU qemu-arm-static)
# Debian's name: the processor's alone would not tell hard from soft floating point.
set(QJBMP_LINUX_ARCH armhf)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
