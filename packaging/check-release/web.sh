# shellcheck shell=bash
# The web zip: the page, whole in one file (its module inside), the licence, the page's
# README, README-ja and CHANGELOG, and the page's notices. Checked before the packages, which
# each hold the same page (same_page).
. packaging/check-release/common.sh
. packaging/check-release/texts.sh

check_web() {
    web_contents
    web_page
}

# same_page WHAT FILE: FILE is the web page of the web zip.
same_page() {
    cmp -s "$1" "$work/web/$webStem/qjbmp.html" || fail "$2: its qjbmp.html is not the web zip's"
}

# Its entries, the licence, and the README and README-ja: the page's sections of the user's, CR
# LF (README-ja.txt with its byte order mark, as in the Windows zips), and the CHANGELOG.
web_contents() {
    local text here="$work/web/$webStem"
    unzip -Z1 "dist/$web" >"$work/listing"
    same_entries "$web" "$webStem/" "$webStem/qjbmp.html" "$webStem/LICENSE.txt" "$webStem/THIRD-PARTY-NOTICES.txt" \
        "$webStem/README.txt" "$webStem/README-ja.txt" "$webStem/CHANGELOG.txt"
    zip_stamps "$web" 'drwxr-xr-x|-rw-r--r--'
    unzip -q "dist/$web" -d "$work/web"
    same_licence "$here/LICENSE.txt"
    for text in README.txt README-ja.txt CHANGELOG.txt; do crlf "$web" "$here/$text"; done
    bom "$here/README-ja.txt" || fail "$web: README-ja.txt has no byte order mark"
    user_readme "$here/README.txt" "qjbmp $version for the web" "In the browser" "The data file" "Licence"
    user_readme "$here/README-ja.txt" "qjbmp $version Web 版" "ブラウザーで使う" "データファイル" "ライセンス"
    ! grep -q -e '^Unpacking' -e '^Exit status' "$here/README.txt" || fail "$web: README.txt has the programs' sections"
    grep -q '^qjbmp.html unpacks, packs and draws' "$here/README.txt" || fail "$web: README.txt does not say what the page does"
    changelog "$here/CHANGELOG.txt"
}

# The page's notices alone (stb and the page's parts, CR LF, nothing of the programs'), and
# the page, with its module inside and nothing outside itself.
web_page() {
    local notices="$work/web/$webStem/THIRD-PARTY-NOTICES.txt" page="$work/web/$webStem/qjbmp.html"
    crlf "$web" "$notices"
    tr -d '\r' <"$notices" >"$work/web-notices"
    [ "$(head -n1 "$work/web-notices")" = "Third-party software in qjbmp $version for the web" ] &&
        grep -q '^ALTERNATIVE A - MIT License$' "$work/web-notices" && page_notices "$work/web-notices" ||
        fail "$web: THIRD-PARTY-NOTICES.txt does not name stb, the WASI C library, libc++ and compiler-rt with their licences"
    ! grep -q -e 'GCC RUNTIME LIBRARY EXCEPTION' -e 'Its programs' "$work/web-notices" ||
        fail "$web: THIRD-PARTY-NOTICES.txt names the programs' parts, which the page does not hold"
    # The module is gzipped, then base64: unpacked, it starts with WebAssembly's magic number.
    { sed -n 's|.*<script type="application/octet-stream" id="module">\([^<]*\)</script>.*|\1|p' "$page" |
        base64 -d | gzip -dc >"$work/module.wasm"; } 2>/dev/null &&
        [ "$(head -c 4 "$work/module.wasm" | od -An -tx1 | tr -d ' ')" = 0061736d ] ||
        fail "$web: qjbmp.html holds no WebAssembly module"
    ! grep -q -E '(src|href)="[a-z]+:' "$page" || fail "$web: qjbmp.html names something outside itself"
    pass "$web: one top folder, every entry of the time $SOURCE_DATE_EPOCH; LICENSE.txt; README.txt and README-ja.txt of the page;" \
        "CHANGELOG.txt; THIRD-PARTY-NOTICES.txt of the page's parts; qjbmp.html with its module" \
        "inside ($(wc -c <"$page") bytes)"
}
