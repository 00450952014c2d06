# cmake -DMODULE=WASM -DSOURCE=DIR -DOUTPUT=HTML -P page.cmake: puts the page together from
# DIR/qjbmp.html, its style DIR/page.css, the module WASM gzipped as base64 and its script,
# each in place of its marker (@style@, @module@, @script@, in that order in the page). The
# script is one, in strict mode: the files of DIR/page/ (one a job: the module, texts, work,
# files, records, palette, tools, keys, start), in the order of their names, one after the
# other; each declares what it owns at the top level, for the others to use.
# And first: every text the page names (data-text="KEY" in qjbmp.html, text('KEY'),
# textNumber('KEY', ...) and textWith('KEY', ...) in the script) is in the module's table of page
# texts (pageTexts in DIR/web.cpp), since a key it lacks would leave a button or a label blank.
# cmake -DSOURCE=DIR -DOUTPUT=JS -DSCRIPT_ONLY=ON -P page.cmake writes the script alone (for
# ESLint, tests/lint.sh).
cmake_minimum_required(VERSION 3.21)  # for if(IN_LIST) in a script
file(GLOB parts "${SOURCE}/page/*.js")
list(SORT parts)
set(script "'use strict';\n")
foreach(part IN LISTS parts)
  file(READ "${part}" text)
  string(APPEND script "\n${text}")
endforeach()
if(SCRIPT_ONLY)
  file(WRITE "${OUTPUT}" "${script}")
  return()
endif()
file(READ "${SOURCE}/web.cpp" module)
string(REGEX MATCHALL "\n    {\"[A-Za-z0-9]+\",[ \n]*N_\\(" tableEntries "${module}")
set(tableKeys)
foreach(entry IN LISTS tableEntries)
  string(REGEX REPLACE "^\n    {\"([A-Za-z0-9]+)\".*" "\\1" key "${entry}")
  list(APPEND tableKeys "${key}")
endforeach()
file(READ "${SOURCE}/qjbmp.html" html)
set(js "${script}")
string(REGEX MATCHALL "data-text=\"[^\"]*\"" named "${html}")
# (getContext('2d') and the like are no text of the page's)
string(REGEX REPLACE "[A-Za-z0-9_.]text(Number|With)?\\(" "(" js "${js}")
string(REGEX MATCHALL "text(Number|With)?\\('[^']*'" called "${js}")
if(NOT tableKeys OR NOT named OR NOT called)
  message(FATAL_ERROR "page.cmake finds no page texts in web.cpp, qjbmp.html or the script: its patterns no longer fit them")
endif()
foreach(use IN LISTS named called)
  string(REGEX REPLACE "^(data-text=\"|text(Number|With)?\\(')" "" key "${use}")
  string(REGEX REPLACE "[\"']$" "" key "${key}")
  if(NOT key IN_LIST tableKeys)
    message(FATAL_ERROR "the page names the text '${key}' (${use}), which web.cpp's pageTexts lacks: it would be blank")
  endif()
endforeach()
# The module gzip-compressed (the page unpacks it with DecompressionStream), then as base64.
set(packed "${OUTPUT}.wasm.gz")
execute_process(COMMAND gzip -9 -n -c "${MODULE}" OUTPUT_FILE "${packed}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND base64 -w 0 "${packed}" OUTPUT_VARIABLE module COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${packed}")
file(READ "${SOURCE}/qjbmp.html" rest)
file(READ "${SOURCE}/page.css" style)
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
