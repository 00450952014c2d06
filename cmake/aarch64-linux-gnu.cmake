# Cross-building the Linux programs for 64-bit Arm (aarch64; Debian's arm64) with Debian's
# g++-aarch64-linux-gnu; qemu-user-static's qemu-aarch64-static runs them here.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QJBMP_CROSS_TRIPLET aarch64-linux-gnu)
set(QJBMP_QEMU qemu-aarch64-static)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
