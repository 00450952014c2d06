# WebAssembly for the web page, with Debian's clang, wasi-libc, libc++-dev-wasm32 and
# libclang-rt-dev-wasm32 (lld links). The host's headers stay out: clang would search
# /usr/include after the WASI headers, so only the WASI C library's, libc++'s and clang's
# own are named, and nothing else is searched.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
execute_process(COMMAND clang++ -print-resource-dir OUTPUT_VARIABLE clangResources
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem /usr/include/wasm32-wasi/c++/v1 -isystem ${clangResources}/include -isystem /usr/include/wasm32-wasi -fno-exceptions")
set(CMAKE_C_FLAGS_INIT "-nostdinc -isystem ${clangResources}/include -isystem /usr/include/wasm32-wasi")  # zlib
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wno-unused-command-line-argument")  # the include options
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
