#!/usr/bin/env bash
# Checks the release artefacts in dist/ as a user gets them, and that they can be made again
# (docs/packaging.md says what each check looks at). One part a concern, in
# packaging/check-release/, each run in turn here:
#   sums.sh     dist/ holds the artefacts, SHA256SUMS and BUILDINFO; SHA256SUMS matches;
#               BUILDINFO names the commit, the time stamp and the packages; release.sh
#               refuses a tree with changes
#   web.sh      the web zip: the page qjbmp.html with its module inside, its texts
#   windows.sh  the Windows zips, 64- and 32-bit: their files and texts, the exes' imports,
#               version resource, manifest, hardening and file calls of 64 bits, the
#               PowerShell completion, and the programs under wine
#   tgz.sh      the Linux tar.gz: static, hardened programs, their language with nothing of
#               the host (strace, in locales made here), installed into ~/.local
#   deb.sh      the .deb: its fields, Debian's copyright and changelog, lintian and its
#               overrides, the tar.gz's programs, installed on a fresh Debian 11
#   arm.sh      the Arm tar.gz and .deb (aarch64/arm64, armhf), under qemu-user-static, making
#               byte for byte what the x86_64 programs make
#   again.sh    a second release.sh, in a fresh copy of the tree in another folder, gives the
#               same bytes
# and what they share: common.sh (the work folder, fail and pass, the artefacts' names, an
# archive's listing, the 32-bit file calls), texts.sh (licence, READMEs, notices, CHANGELOG),
# programs.sh (the programs at work: the README's round trip, --version, --help, completions
# in bash, zsh and fish, man pages) and linux.sh (what the tar.gz and .deb share: hardening,
# language).
# Exits non-zero at the first failure.
# Needs unzip, dpkg-deb, lintian, mandoc, xxd, file, binutils, python3, strace, localedef
# (locales), wine64 and wine32:i386, MinGW-w64's objdump and windres, qemu-user-static, zsh,
# fish, bash-completion, man-db, root with debootstrap, zstd and debian-archive-keyring (the
# Debian 11 system, tests/fresh-system.sh), and what release.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."
. packaging/check-release/common.sh
. packaging/check-release/sums.sh
. packaging/check-release/web.sh
. packaging/check-release/windows.sh
. packaging/check-release/tgz.sh
. packaging/check-release/deb.sh
. packaging/check-release/arm.sh
. packaging/check-release/again.sh

check_sums
check_web
check_windows
check_tgz release
check_deb release-deb release x86_64
check_arm
pass "no artefact holds the build folder $root"
check_again

echo "all release artefacts check out:"
ls -l dist
cat dist/SHA256SUMS
