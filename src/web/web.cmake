# The web page qjbmp.html (the preset web): the programs' core compiled to WebAssembly, and
# the page that uses it, made into one file with the module inside, base64-encoded, so that
# the page needs nothing but itself.
set(webDir "${PROJECT_SOURCE_DIR}/src/web")
set(webCatalogue "${CMAKE_BINARY_DIR}/catalogue.cpp")
add_custom_command(OUTPUT "${webCatalogue}"
  COMMAND ${CMAKE_COMMAND} -DINPUT=${qjbmpJapaneseCatalogue} -DOUTPUT=${webCatalogue} -DNAME=qjbmpCatalogue
    -P "${webDir}/embed.cmake"
  DEPENDS "${qjbmpJapaneseCatalogue}" "${webDir}/embed.cmake" VERBATIM)

add_executable(qjbmp-web "${webDir}/web.cpp" "${webDir}/zip.cpp" "${webCatalogue}"
  src/pack/rules.cpp src/sheet/sheet.cpp src/sheet/font.cpp)
set_target_properties(qjbmp-web PROPERTIES SUFFIX .wasm)
target_include_directories(qjbmp-web PRIVATE src/pack src/sheet src/tool src/web)
target_link_libraries(qjbmp-web PRIVATE qjbmp_picture qjbmp_warnings)
# A library for the page rather than a program: no main, the functions it exports kept, the
# rest (names, unused code) left out.
target_link_options(qjbmp-web PRIVATE -mexec-model=reactor -Wl,--gc-sections -Wl,--strip-all)

set(webPage "${CMAKE_BINARY_DIR}/qjbmp.html")
set(webSources "${webDir}/qjbmp.html" "${webDir}/page.css" "${webDir}/page.js")
add_custom_command(OUTPUT "${webPage}"
  COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:qjbmp-web> -DSOURCE=${webDir} -DOUTPUT=${webPage}
    -P "${webDir}/page.cmake"
  DEPENDS qjbmp-web ${webSources} "${webDir}/page.cmake" VERBATIM)
add_custom_target(qjbmp-page ALL DEPENDS "${webPage}")
