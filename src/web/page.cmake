# cmake -DMODULE=WASM -DSOURCE=DIR -DOUTPUT=HTML -P page.cmake: puts the page together from
# DIR/qjbmp.html, its style DIR/page.css, the module WASM as base64 and its script DIR/page.js,
# each in place of its marker (@style@, @module@, @script@, in that order in the page).
execute_process(COMMAND base64 -w 0 "${MODULE}" OUTPUT_VARIABLE module COMMAND_ERROR_IS_FATAL ANY)
file(READ "${SOURCE}/qjbmp.html" rest)
file(READ "${SOURCE}/page.css" style)
file(READ "${SOURCE}/page.js" script)
set(page "")
foreach(piece style module script)
  # Only the page after the last piece put in is searched: no piece's own text is taken for a marker.
  string(FIND "${rest}" "@${piece}@" at)
  if(at LESS 0)
    message(FATAL_ERROR "qjbmp.html has no @${piece}@ after the markers before it")
  endif()
  string(LENGTH "@${piece}@" markerLength)
  string(SUBSTRING "${rest}" 0 ${at} before)
  math(EXPR after "${at} + ${markerLength}")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  string(APPEND page "${before}${${piece}}")
endforeach()
file(WRITE "${OUTPUT}" "${page}${rest}")
