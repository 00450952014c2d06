# What the release packages hold and how they are named: the Windows zips (from the
# windows and windows-x86 presets), the Linux tar.gz (release preset) and the .deb
# (release-deb preset). Included from the top-level CMakeLists.txt, after the programs;
# packaging/release.sh makes them all. Every list of files here follows qjbmpPrograms.
include(GNUInstallDirs)

set(QJBMP_MAINTAINER "qjbmp developers <qjbmp@example.org>" CACHE STRING
  "The maintainer named in the Debian package: a name and an e-mail address")
set(QJBMP_PACKAGE "" CACHE STRING
  "The Linux package this build lays out its installation for: TGZ or DEB (empty: the usual folders)")
# The preset of the build, which the tar.gz's notices name for building its objects again.
set(QJBMP_PRESET release CACHE STRING "The configure preset of this build")
# The web page, as the preset web makes it (build-web/qjbmp.html): in every package when given.
set(QJBMP_WEB_PAGE "" CACHE FILEPATH "The web page qjbmp.html to put into the packages (empty: none)")

set(CPACK_PACKAGE_NAME qjbmp)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")  # with -dirty, for a tree with changes
set(CPACK_PACKAGE_VENDOR qjbmp)
set(CPACK_PACKAGE_CONTACT "${QJBMP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpack, pack and view the bitmaps of a QJbmp.dat data file")
set(CPACK_PACKAGE_DESCRIPTION "qjbmp-unpack turns every record of the text data file QJbmp.dat
(a record number and 492 hexadecimal digits) into its own 246-byte bitmap
file in the folder qjimg; qjbmp-pack makes the data file from the bitmaps
again, byte for byte, and from pictures saved by any image editor;
qjbmp-sheet draws a data file's pictures into one PNG.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Folders get the same modes whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# qjbmp_user_readme(SOURCE OUTPUT NEWLINE [BOM] TAGS...): the user's README, for one kind
# of package, from SOURCE (packaging/README.in, English, or packaging/README-ja.in, the
# same in Japanese): a line that starts with a tag in brackets ([windows], [linux], [tgz],
# [deb]) is kept, without its tag, only when that tag is one of the TAGS given; the rest is
# kept as it is. Lines end as NEWLINE (LF or CRLF) says; with BOM the text starts with
# UTF-8's byte order mark, which Notepad needs to tell UTF-8 from the ANSI code page. With
# SECTIONS HEADING... after the tags, of the untagged lines only the title and those of the
# sections with these headings are kept (a heading: a line with a line of dashes under it).
function(qjbmp_user_readme sourceFile output newlineStyle)
  set(tags ${ARGN})
  set(bom "")
  if(tags AND "${tags}" MATCHES "^BOM(;|$)")
    list(POP_FRONT tags)
    string(ASCII 239 187 191 bom)
  endif()
  set(sections)
  list(FIND tags SECTIONS at)
  if(at GREATER -1)
    list(SUBLIST tags ${at} -1 sections)
    list(POP_FRONT sections)
    list(SUBLIST tags 0 ${at} tags)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${sourceFile}")
  file(READ "${PROJECT_SOURCE_DIR}/${sourceFile}" source)
  # file(STRINGS) drops empty lines, so the text is split into a list by hand, with its
  # own semicolons held as another character meanwhile.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" source "${source}")
  string(REPLACE "\n" ";" lines "${source}")
  list(POP_BACK lines)  # the empty piece after the last line end
  set(text "")
  list(LENGTH lines count)
  set(inSection TRUE)  # the title
  set(sawHeading FALSE)
  set(index 0)
  foreach(line IN LISTS lines)
    math(EXPR index "${index} + 1")
    if(sections AND index LESS count)
      list(GET lines ${index} next)
      if(next MATCHES "^-+$")
        set(sawHeading TRUE)
        set(inSection FALSE)
        if(line IN_LIST sections)
          set(inSection TRUE)
        endif()
      elseif(index EQUAL 2)
        set(inSection FALSE)  # past the title
      endif()
    endif()
    if(line MATCHES "^\\[([a-z]+)\\](.*)$")
      if(NOT CMAKE_MATCH_1 IN_LIST tags)
        continue()
      endif()
      set(line "${CMAKE_MATCH_2}")
    elseif(NOT inSection)
      # before the first heading, the empty lines between the title and the tagged lines
      if(NOT line STREQUAL "" OR sawHeading OR text MATCHES "\n\n$")
        continue()
      endif()
    endif()
    string(APPEND text "${line}\n")
  endforeach()
  string(REPLACE "${semicolon}" ";" text "${text}")
  # The variables' own lines end as NEWLINE says too (file(CONFIGURE) converts only the
  # source's), and the file is written only when it changes.
  string(CONFIGURE "${bom}${text}" text @ONLY)
  if(newlineStyle STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  set(old "")
  if(EXISTS "${output}")
    file(READ "${output}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${output}" "${text}")
  endif()
endfunction()

# A release: a build whose packages are given to others, and so carry the notices of what they
# hold besides qjbmp's own code. Only a release reads the licence texts below: every build for
# a Linux package (QJBMP_PACKAGE) is one, and release.sh makes the Windows zips as one; any
# other build configures without them, and installs LICENSE in their place.
option(QJBMP_RELEASE "Make the release's notices from the licence texts of the packages that build it" OFF)
set(qjbmpRelease ${QJBMP_RELEASE})
if(QJBMP_PACKAGE)
  set(qjbmpRelease ON)
endif()

# What a release build reads besides its sources and the headers its compiler names to ninja,
# for release.sh's BUILDINFO: release-inputs.txt, the files the notices take texts from, and
# PROGRAM.link.d, the files each program's link read (the linker's dependency file); and for
# check-release PROGRAM.map, the link map, which says what each took of the libraries.
file(WRITE "${CMAKE_BINARY_DIR}/release-inputs.txt" "")
if(qjbmpRelease)
  foreach(program IN LISTS qjbmpPrograms)
    target_link_options(${program} PRIVATE "-Wl,--dependency-file=${CMAKE_BINARY_DIR}/${program}.link.d"
      "-Wl,-Map=${CMAKE_BINARY_DIR}/${program}.map")
  endforeach()
endif()

# The texts of the licences of what the programs hold besides qjbmp's own code, for
# THIRD-PARTY-NOTICES (packaging/THIRD-PARTY-NOTICES.in): as the build machine's Debian packages
# give them. qjbmp_licence_text(VARIABLE FILE [FROM [TO]]): FILE's text, or the part of it
# from the line that starts with FROM up to the end of the line that holds TO.
function(qjbmp_licence_text variable licenceFile)
  if(NOT EXISTS "${licenceFile}")
    message(FATAL_ERROR "${licenceFile} is missing: the release's notices take a licence's text from it")
  endif()
  file(APPEND "${CMAKE_BINARY_DIR}/release-inputs.txt" "${licenceFile}\n")
  file(READ "${licenceFile}" text)
  if(ARGC GREATER 2)
    string(FIND "${text}" "${ARGV2}" start)
    string(SUBSTRING "${text}" ${start} -1 text)
  endif()
  if(ARGC GREATER 3)
    string(FIND "${text}" "${ARGV3}" end)
    string(LENGTH "${ARGV3}" length)
    math(EXPR end "${end} + ${length}")
    string(SUBSTRING "${text}" 0 ${end} text)
  endif()
  string(STRIP "${text}" text)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
# qjbmp_debian_package(VARIABLE FILE): the Debian package that holds FILE (a path the
# compiler gives, for one), without its architecture, and its version in VARIABLE_VERSION:
# the version of that package of FILE's architecture (libc6-dev:amd64, say, where libc6-dev
# of arm64 and armhf are installed too, each with a version of its own).
function(qjbmp_debian_package variable file)
  file(REAL_PATH "${file}" file)
  string(REGEX REPLACE "^/usr/" "/" unmerged "${file}")
  execute_process(COMMAND dpkg-query -S "${file}" "${unmerged}" OUTPUT_VARIABLE owners ERROR_QUIET)
  if(NOT owners MATCHES "^([^:,\n ]+)(:[a-z0-9]+)?[:,\n]")
    message(FATAL_ERROR "No Debian package holds ${file}: the release's notices name what it comes from")
  endif()
  set(package "${CMAKE_MATCH_1}")
  execute_process(COMMAND dpkg-query -W -f=\${Version} "${package}${CMAKE_MATCH_2}" OUTPUT_VARIABLE version
    COMMAND_ERROR_IS_FATAL ANY)
  set(${variable} "${package}" PARENT_SCOPE)
  set(${variable}_VERSION "${version}" PARENT_SCOPE)
endfunction()
# The notices name the programs' parts ([programs] lines) and, where the page goes in, the web
# page's ([page] lines): its module holds stb too, the WASI C library, libc++ and compiler-rt.
set(qjbmpNoticesTags programs)
if(qjbmpRelease)
  qjbmp_licence_text(qjbmpStbLicence "${QJBMP_STB_DIR}/stb_image.h" "This software is available under 2 licenses"
    "WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.")
  qjbmp_licence_text(qjbmpZlibLicence "${ZLIB_INCLUDE_DIRS}/zlib.h" "Copyright (C) 1995" "madler@alumni.caltech.edu")
  # The GCC Runtime Library Exception, from the copyright file of the package that holds the
  # libgcc of the compiler that builds (for the cross compilers too).
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name OUTPUT_VARIABLE qjbmpLibgcc
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  qjbmp_debian_package(qjbmpGccPackage "${qjbmpLibgcc}")
  qjbmp_licence_text(qjbmpGccException "/usr/share/doc/${qjbmpGccPackage}/copyright" "GCC RUNTIME LIBRARY EXCEPTION"
    "requirements of the license of GCC.")
  if(QJBMP_WEB_PAGE)
    list(APPEND qjbmpNoticesTags page)
    qjbmp_licence_text(qjbmpWasiLibcCopyright /usr/share/doc/wasi-libc/copyright)
  endif()
  qjbmp_licence_text(qjbmpGpl3 /usr/share/common-licenses/GPL-3)
endif()

if(WIN32)
  # One folder: the exes, README.txt, README-ja.txt (UTF-8 with its byte order mark) and
  # LICENSE.txt with Windows line ends, and the example data file beside an empty qjimg
  # for its bitmaps. The Japanese catalogue is built into the exes.
  execute_process(COMMAND sh "${PROJECT_SOURCE_DIR}/cmake/windows-legs.sh" arch ${QJBMP_WINDOWS_BITS}
    OUTPUT_VARIABLE qjbmpWindowsArch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(qjbmpPlatform "Windows (${qjbmpWindowsArch})")
  set(qjbmpLicenseFile LICENSE.txt)
  qjbmp_user_readme(packaging/README.in "${CMAKE_CURRENT_BINARY_DIR}/README.txt" CRLF windows)
  qjbmp_user_readme(packaging/README-ja.in "${CMAKE_CURRENT_BINARY_DIR}/README-ja.txt" CRLF BOM windows)
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt" CONTENT "${qjbmpLicense}" NEWLINE_STYLE CRLF)
  set(qjbmpNotices)
  if(qjbmpRelease)
    qjbmp_licence_text(qjbmpMingwCopyright /usr/share/doc/mingw-w64-common/copyright)
    qjbmp_user_readme(packaging/THIRD-PARTY-NOTICES.in "${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt" CRLF windows
      ${qjbmpNoticesTags})
    set(qjbmpNotices "${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt")
    if(QJBMP_WEB_PAGE)
      # The web zip's notices, the page's alone, which release.sh packs beside it.
      set(qjbmpPlatform "the web")
      qjbmp_user_readme(packaging/THIRD-PARTY-NOTICES.in "${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES-web.txt" CRLF page)
      # and its README, the page's sections of the user's README (with Windows line ends,
      # as in the Windows zips: Notepad shows them, and every other system's editors too).
      qjbmp_user_readme(packaging/README.in "${CMAKE_CURRENT_BINARY_DIR}/README-web.txt" CRLF web
        SECTIONS "In the browser" "The data file" "Licence")
      set(qjbmpPlatform Web)
      qjbmp_user_readme(packaging/README-ja.in "${CMAKE_CURRENT_BINARY_DIR}/README-ja-web.txt" CRLF BOM web
        SECTIONS "ブラウザーで使う" "データファイル" "ライセンス")
      set(qjbmpPlatform "Windows (${qjbmpWindowsArch})")
    endif()
  endif()
  qjbmp_user_readme(packaging/CHANGELOG.in "${CMAKE_CURRENT_BINARY_DIR}/CHANGELOG.txt" CRLF)
  # The PowerShell completion of every program, qjbmp-completion.ps1, made by
  # packaging/completion.sh from the --help of the programs of a Linux build of the same
  # sources, whose options come from the same tables (an exe's own would need wine to run).
  set(QJBMP_HELP_FROM "" CACHE PATH
    "A Linux build of the same sources whose programs' --help gives the PowerShell completion (empty: none)")
  set(qjbmpPowerShellCompletion)
  if(QJBMP_HELP_FROM)
    set(qjbmpPowerShellCompletion "${CMAKE_CURRENT_BINARY_DIR}/qjbmp-completion.ps1")
    set(helps)
    foreach(program IN LISTS qjbmpPrograms)
      set(help "${CMAKE_CURRENT_BINARY_DIR}/completions/${program}.help")
      add_custom_command(OUTPUT "${help}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/completions"
        COMMAND env -u LANGUAGE LC_ALL=C "${QJBMP_HELP_FROM}/${program}" --help > "${help}"
        DEPENDS "${QJBMP_HELP_FROM}/${program}" VERBATIM)
      list(APPEND helps "${help}")
    endforeach()
    add_custom_command(OUTPUT "${qjbmpPowerShellCompletion}"
      COMMAND bash "${PROJECT_SOURCE_DIR}/packaging/completion.sh" powershell "${qjbmpPowerShellCompletion}" ${helps}
      DEPENDS ${helps} "${PROJECT_SOURCE_DIR}/packaging/completion.sh" VERBATIM)
    add_custom_target(completions ALL DEPENDS "${qjbmpPowerShellCompletion}")
  endif()
  install(TARGETS ${qjbmpPrograms} RUNTIME DESTINATION .)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README.txt" "${CMAKE_CURRENT_BINARY_DIR}/README-ja.txt"
    "${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt" ${qjbmpNotices}
    "${CMAKE_CURRENT_BINARY_DIR}/CHANGELOG.txt" ${qjbmpPowerShellCompletion} DESTINATION .)
  install(FILES example/QJbmp.dat DESTINATION example)
  install(DIRECTORY DESTINATION example/qjimg)
  if(QJBMP_WEB_PAGE)
    install(FILES "${QJBMP_WEB_PAGE}" DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "qjbmp-${PROJECT_VERSION}-windows-${qjbmpWindowsArch}")
  include(CPack)
  return()
endif()

# The Linux packages' architecture: as the systems name it in the tar.gz's name and in the
# READMEs' titles (x86_64, aarch64; a toolchain file may give another, as armhf's does), as
# Debian names it in the .deb's (from the compiler's triplet: amd64, arm64, armhf), and the
# systems the static programs run on, in the READMEs' words.
if(NOT QJBMP_LINUX_ARCH)
  set(QJBMP_LINUX_ARCH "${CMAKE_SYSTEM_PROCESSOR}")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE qjbmpTriplet
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-architecture -t "${qjbmpTriplet}" -qDEB_HOST_ARCH OUTPUT_VARIABLE qjbmpDebianArch
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
  set(qjbmpDebianArch "${QJBMP_LINUX_ARCH}")  # no dpkg-dev: no .deb to name either
endif()
if(QJBMP_LINUX_ARCH STREQUAL "armhf")
  set(qjbmpLinuxSystems "32-bit Arm Linux with hardware floating point (armhf: ARMv7 or later)")
  set(qjbmpLinuxSystemsJa "ハードウェア浮動小数点数を使う 32 ビット Arm (armhf: ARMv7 以降) の Linux")
elseif(QJBMP_LINUX_ARCH STREQUAL "aarch64")
  set(qjbmpLinuxSystems "64-bit Arm (aarch64) Linux")
  set(qjbmpLinuxSystemsJa "64 ビット Arm (aarch64) の Linux")
else()
  set(qjbmpLinuxSystems "${QJBMP_LINUX_ARCH} Linux")
  set(qjbmpLinuxSystemsJa "${QJBMP_LINUX_ARCH} の Linux")
endif()

# The man pages, English in man/ and the same in Japanese in man/ja/, carry the version in
# their footer (.Os) and go compressed, as Debian's policy and man itself expect.
# qjbmp_man_pages(FOLDER VARIABLE): the compressed pages of FOLDER, listed in VARIABLE.
function(qjbmp_man_pages folder variable)
  set(pages)
  foreach(program IN LISTS qjbmpPrograms)
    configure_file("${folder}/${program}.1" "${CMAKE_CURRENT_BINARY_DIR}/${folder}/${program}.1" @ONLY)
    set(page "${CMAKE_CURRENT_BINARY_DIR}/${folder}/${program}.1.gz")
    add_custom_command(OUTPUT "${page}"
      COMMAND gzip -9 -n -c "${CMAKE_CURRENT_BINARY_DIR}/${folder}/${program}.1" > "${page}"
      DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/${folder}/${program}.1" VERBATIM)
    list(APPEND pages "${page}")
  endforeach()
  set(${variable} ${pages} PARENT_SCOPE)
endfunction()
qjbmp_man_pages(man manPages)
qjbmp_man_pages(man/ja manPagesJa)
add_custom_target(man-pages ALL DEPENDS ${manPages} ${manPagesJa})

# The completions of bash (share/bash-completion/completions/PROGRAM), zsh (_PROGRAM, in
# share/zsh/site-functions, or where Debian's zsh looks for a package's, vendor-completions)
# and fish (share/fish/vendor_completions.d/PROGRAM.fish), made from each built program's
# --help by packaging/completion.sh.
set(qjbmpZshFolder site-functions)
if(QJBMP_PACKAGE STREQUAL "DEB")
  set(qjbmpZshFolder vendor-completions)
endif()
set(qjbmpCompletionShells bash zsh fish)
set(qjbmpCompletionFolder-bash bash-completion/completions)
set(qjbmpCompletionFolder-zsh zsh/${qjbmpZshFolder})
set(qjbmpCompletionFolder-fish fish/vendor_completions.d)
set(qjbmpCompletions)
foreach(shell IN LISTS qjbmpCompletionShells)
  set(qjbmpCompletions-${shell})
  foreach(program IN LISTS qjbmpPrograms)
    set(name "${program}")
    if(shell STREQUAL "zsh")
      set(name "_${program}")
    elseif(shell STREQUAL "fish")
      set(name "${program}.fish")
    endif()
    set(completion "${CMAKE_CURRENT_BINARY_DIR}/completions/${shell}/${name}")
    add_custom_command(OUTPUT "${completion}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/completions/${shell}"
      COMMAND bash "${PROJECT_SOURCE_DIR}/packaging/completion.sh" ${shell} "${completion}" "$<TARGET_FILE:${program}>"
        ${CMAKE_CROSSCOMPILING_EMULATOR}
      DEPENDS ${program} "${PROJECT_SOURCE_DIR}/packaging/completion.sh" VERBATIM)
    list(APPEND qjbmpCompletions-${shell} "${completion}")
    list(APPEND qjbmpCompletions "${completion}")
  endforeach()
  install(FILES ${qjbmpCompletions-${shell}} DESTINATION ${CMAKE_INSTALL_DATADIR}/${qjbmpCompletionFolder-${shell}})
endforeach()
add_custom_target(completions ALL DEPENDS ${qjbmpCompletions})

if(QJBMP_PACKAGE)
  # The programs of the Linux packages, the tar.gz's and the .deb's alike, are linked
  # statically, so they run on any Linux of their architecture, whatever its C library, as
  # static PIEs where the C library has the start file for one (rcrt1.o; Debian's armhf one
  # has none, so there they are static and not PIE), hardened by the presets' flags. They
  # use nothing of the host for their language either: the Japanese catalogue is built into
  # them, as into every Linux build, and the locale is read from the environment without
  # setlocale (QJBMP_STATIC; see src/messages/messages.h).
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=rcrt1.o OUTPUT_VARIABLE qjbmpStaticPieStart
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # How the READMEs say it.
  if(IS_ABSOLUTE "${qjbmpStaticPieStart}")
    set(qjbmpStatic -static-pie)
    set(qjbmpStaticKind "They are static PIEs: each start loads them at another address.")
    set(qjbmpStaticKindJa "静的 PIE なので、起動のたびに違うアドレスに読み込まれます。")
  else()
    set(qjbmpStatic -static)
    set(qjbmpStaticKind "They are not position-independent (Debian's C library for ${QJBMP_LINUX_ARCH} has\nno start file for a static PIE): their code loads at the same address at\nevery start.")
    set(qjbmpStaticKindJa "PIE ではありません (Debian の ${QJBMP_LINUX_ARCH} 用 C ライブラリには静的 PIE の\nスタートファイルがないため)。コードはいつも同じアドレスに読み込まれます。")
  endif()
  foreach(program IN LISTS qjbmpPrograms)
    target_link_options(${program} PRIVATE ${qjbmpStatic})
  endforeach()
  target_compile_definitions(qjbmp_messages PRIVATE QJBMP_STATIC)
  qjbmp_licence_text(qjbmpLgpl21 /usr/share/common-licenses/LGPL-2.1)
  # The C library linked in, as the package that holds the compiler's libc.a has it (libc6-dev
  # of the target's architecture, or a cross compiler's libc6-dev-ARCH-cross, whose version
  # is glibc's with "cross1" after it).
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a OUTPUT_VARIABLE qjbmpLibc
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  qjbmp_debian_package(qjbmpGlibcPackage "${qjbmpLibc}")
  string(REGEX REPLACE "cross[0-9]+$" "" qjbmpGlibcVersion "${qjbmpGlibcPackage_VERSION}")
endif()

if(QJBMP_PACKAGE STREQUAL "TGZ")
  # One folder to unpack anywhere: bin/, share/man/man1/ and share/man/ja/man1/, the
  # completions in share/, README, README-ja, LICENSE and the example.
  set(qjbmpPlatform "Linux (${QJBMP_LINUX_ARCH})")
  set(qjbmpLicenseFile LICENSE)
  qjbmp_user_readme(packaging/README.in "${CMAKE_CURRENT_BINARY_DIR}/README" LF linux tgz)
  qjbmp_user_readme(packaging/README-ja.in "${CMAKE_CURRENT_BINARY_DIR}/README-ja" LF linux tgz)
  qjbmp_user_readme(packaging/THIRD-PARTY-NOTICES.in "${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES" LF linux tgz
    ${qjbmpNoticesTags})
  qjbmp_user_readme(packaging/CHANGELOG.in "${CMAKE_CURRENT_BINARY_DIR}/CHANGELOG" LF)
  install(TARGETS ${qjbmpPrograms} RUNTIME DESTINATION bin)
  install(FILES ${manPages} DESTINATION share/man/man1)
  install(FILES ${manPagesJa} DESTINATION share/man/ja/man1)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README" "${CMAKE_CURRENT_BINARY_DIR}/README-ja" LICENSE
    "${CMAKE_CURRENT_BINARY_DIR}/CHANGELOG" DESTINATION .)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES" DESTINATION share/doc/qjbmp)
  install(FILES example/QJbmp.dat DESTINATION example)
  install(DIRECTORY DESTINATION example/qjimg)
  if(QJBMP_WEB_PAGE)
    install(FILES "${QJBMP_WEB_PAGE}" DESTINATION share/doc/qjbmp)
  endif()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME "qjbmp-${PROJECT_VERSION}-linux-${QJBMP_LINUX_ARCH}")
else()
  # The systems the .deb is for: its programs are static, so it depends on nothing, and
  # installs on any Debian or Ubuntu of its architecture in use (check-release installs it on
  # Debian 11).
  set(qjbmpDebSystems "Debian 11, Ubuntu 20.04")
  string(REPLACE ", " "、" qjbmpDebSystemsJa "${qjbmpDebSystems}")  # as README-ja lists them
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\nFor ${qjbmpDebSystems} or later.")
  # The usual folders (and the .deb's /usr): programs (the catalogue built in), man pages
  # (English and Japanese), completions, in the doc folder the README, README-ja, the Debian
  # copyright file and changelog, and in the package's own data folder (qjbmpDataDir) what
  # works without the doc folder, which minimized systems leave out: the example and the page.
  set(qjbmpDataDir "${CMAKE_INSTALL_FULL_DATADIR}/qjbmp")
  set(qjbmpPlatform "Linux (${QJBMP_LINUX_ARCH})")
  # A build that is no release installs LICENSE itself there, in place of the copyright file
  # and the notices, which take the licence texts of the build machine's packages.
  if(qjbmpRelease)
    set(qjbmpLicenseFile "${CMAKE_INSTALL_FULL_DOCDIR}/copyright")
  else()
    set(qjbmpLicenseFile "${CMAKE_INSTALL_FULL_DOCDIR}/LICENSE")
  endif()
  qjbmp_user_readme(packaging/README.in "${CMAKE_CURRENT_BINARY_DIR}/README" LF linux deb)
  qjbmp_user_readme(packaging/README-ja.in "${CMAKE_CURRENT_BINARY_DIR}/README-ja" LF linux deb)

  if(qjbmpRelease)
    # copyright-format 1.0: the holders from LICENSE's copyright line, and its permission
    # text as the licence's, each line indented by a space and an empty line written " .".
    string(REGEX REPLACE "^Copyright \\([cC]\\) " "" qjbmpCopyrightHolders "${qjbmpCopyright}")
    string(FIND "${qjbmpLicense}" "Permission" start)
    string(SUBSTRING "${qjbmpLicense}" ${start} -1 qjbmpLicenseText)
    string(STRIP "${qjbmpLicenseText}" qjbmpLicenseText)
    string(REPLACE "\n\n" "\n.\n" qjbmpLicenseText "${qjbmpLicenseText}")
    string(REPLACE "\n" "\n " qjbmpLicenseText " ${qjbmpLicenseText}")
    # stb's dedication to the public domain, and the GCC Runtime Library Exception, in the same form.
    string(FIND "${qjbmpStbLicence}" "This is free and unencumbered" start)
    string(SUBSTRING "${qjbmpStbLicence}" ${start} -1 qjbmpStbPublicDomain)
    foreach(text qjbmpStbPublicDomain qjbmpGccException)
      string(REPLACE "\n\n" "\n.\n" ${text}Text "${${text}}")
      string(REPLACE "\n" "\n " ${text}Text " ${${text}Text}")
    endforeach()
    set(qjbmpStbPublicDomain "${qjbmpStbPublicDomainText}")
    # With the web page, what its module holds, which THIRD-PARTY-NOTICES gives in full.
    set(qjbmpPageCopyright "")
    if(QJBMP_WEB_PAGE)
      set(qjbmpPageCopyright "
 The web page qjbmp.html holds, compiled into its module, stb too, the WASI C
 library (wasi-libc: MIT, BSD-2-Clause, CC0-1.0 and others), zlib (Zlib) and
 LLVM's libc++ and compiler-rt (Apache-2.0 with the LLVM Exception): see
 THIRD-PARTY-NOTICES.")
    endif()
    configure_file(packaging/copyright.in "${CMAKE_CURRENT_BINARY_DIR}/copyright" @ONLY)
    qjbmp_user_readme(packaging/THIRD-PARTY-NOTICES.in "${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES" LF linux deb
      ${qjbmpNoticesTags})
    set(qjbmpLicensing "${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES" "${CMAKE_CURRENT_BINARY_DIR}/copyright")
  else()
    set(qjbmpLicensing LICENSE)
  endif()

  # The changelog: the changes of packaging/CHANGELOG.in (what follows its title), in
  # Debian's form, dated with the release's one time stamp (SOURCE_DATE_EPOCH, which
  # string(TIMESTAMP) honours).
  file(READ packaging/CHANGELOG.in qjbmpChanges)
  string(FIND "${qjbmpChanges}" "\n\n" start)
  string(SUBSTRING "${qjbmpChanges}" ${start} -1 qjbmpChanges)
  string(STRIP "${qjbmpChanges}" qjbmpChanges)
  string(PREPEND qjbmpChanges "  ")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/CHANGELOG.in)
  string(TIMESTAMP qjbmpChangelogDate "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(packaging/changelog.in "${CMAKE_CURRENT_BINARY_DIR}/changelog" @ONLY)
  add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz"
    COMMAND gzip -9 -n -c "${CMAKE_CURRENT_BINARY_DIR}/changelog" > "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz"
    DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/changelog" VERBATIM)
  add_custom_target(debian-changelog ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")

  install(TARGETS ${qjbmpPrograms} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${manPagesJa} DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README" "${CMAKE_CURRENT_BINARY_DIR}/README-ja" ${qjbmpLicensing}
    "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES example/QJbmp.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/qjbmp/example)
  if(QJBMP_PACKAGE STREQUAL "DEB")
    # What lintian would say of static programs, and why they are (packaging/lintian-overrides).
    install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME qjbmp)
  endif()
  if(QJBMP_WEB_PAGE)
    # The page, a program of its own for the browser, not registered with doc-base as
    # documentation: doc-base takes only pages in the doc folder, which minimized systems
    # leave out.
    install(FILES "${QJBMP_WEB_PAGE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/qjbmp)
  endif()

  set(CPACK_GENERATOR DEB)
  # Debian's own naming, PACKAGE_VERSION_ARCH.deb, written out here for the scripts to read.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${qjbmpDebianArch}")
  set(CPACK_DEBIAN_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${qjbmpDebianArch}.deb")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # No Depends: the programs are static (dpkg-shlibdeps would find nothing to ask for).
endif()

# The compiler, and what runs the programs here (qemu for cross-built ones, else nothing),
# written out with the package's settings for release.sh and check-release.sh to read.
set(CPACK_QJBMP_COMPILER "${CMAKE_CXX_COMPILER}")
string(REPLACE ";" " " CPACK_QJBMP_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")

if(QJBMP_PACKAGE)
  # What Debian's own builds strip beyond the symbols: the compilers' notes.
  foreach(program IN LISTS qjbmpPrograms)
    add_custom_command(TARGET ${program} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note "$<TARGET_FILE:${program}>" VERBATIM)
  endforeach()
endif()

include(CPack)
