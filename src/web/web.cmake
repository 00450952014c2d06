# The web page qjbmp.html (the preset web): the programs' core compiled to WebAssembly, and
# the page that uses it, made into one file with the module inside, gzipped and base64-encoded,
# so that the page needs nothing but itself.
set(webDir "${PROJECT_SOURCE_DIR}/src/web")
set(webCatalogue "${CMAKE_BINARY_DIR}/catalogue.cpp")
add_custom_command(OUTPUT "${webCatalogue}"
  COMMAND ${CMAKE_COMMAND} -DINPUT=${qjbmpJapaneseCatalogue} -DOUTPUT=${webCatalogue} -DNAME=qjbmpCatalogue
    -P "${webDir}/embed.cmake"
  DEPENDS "${qjbmpJapaneseCatalogue}" "${webDir}/embed.cmake" VERBATIM)

# zlib, which inflates a PNG's image data and compresses the sheet's PNG, built from the source
# of Debian's zlib package of the version the programs link (cmake/zlib-source.sh fetches it
# into the build folder, once), so that the page reads pictures as the packer does and its
# sheet is the program's byte for byte.
set(QJBMP_ZLIB_SOURCE "${CMAKE_BINARY_DIR}/zlib-source" CACHE PATH "The folder of zlib's source, fetched there when empty")
execute_process(COMMAND sh "${PROJECT_SOURCE_DIR}/cmake/zlib-source.sh" "${QJBMP_ZLIB_SOURCE}" COMMAND_ERROR_IS_FATAL ANY)
enable_language(C)
add_library(qjbmp_zlib STATIC)
foreach(unit adler32 crc32 deflate inffast inflate inftrees trees zutil)
  target_sources(qjbmp_zlib PRIVATE "${QJBMP_ZLIB_SOURCE}/${unit}.c")
endforeach()
target_include_directories(qjbmp_zlib SYSTEM PUBLIC "${QJBMP_ZLIB_SOURCE}")
target_compile_options(qjbmp_zlib PRIVATE -w)  # others' code, as its authors build it
target_link_libraries(qjbmp_picture PUBLIC qjbmp_zlib)
add_executable(qjbmp-web "${webDir}/web.cpp" "${webDir}/zip.cpp" "${webCatalogue}")
set_target_properties(qjbmp-web PROPERTIES SUFFIX .wasm)
target_include_directories(qjbmp-web PRIVATE src/web)
target_link_libraries(qjbmp-web PRIVATE qjbmp_pack_rules qjbmp_sheet_drawing qjbmp_bytes qjbmp_warnings)
# A library for the page rather than a program: no main, the functions it exports kept, the
# rest (names, unused code) left out.
target_link_options(qjbmp-web PRIVATE -mexec-model=reactor -Wl,--gc-sections -Wl,--strip-all)

set(webPage "${CMAKE_BINARY_DIR}/qjbmp.html")
file(GLOB webScript CONFIGURE_DEPENDS "${webDir}/page/*.js")
set(webSources "${webDir}/qjbmp.html" "${webDir}/page.css" ${webScript} "${webDir}/web.cpp")
add_custom_command(OUTPUT "${webPage}"
  COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:qjbmp-web> -DSOURCE=${webDir} -DOUTPUT=${webPage}
    -P "${webDir}/page.cmake"
  DEPENDS qjbmp-web ${webSources} "${webDir}/page.cmake" VERBATIM)
add_custom_target(qjbmp-page ALL DEPENDS "${webPage}")
