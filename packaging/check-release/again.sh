# shellcheck shell=bash
# Made again: release.sh in a fresh copy of the tree (its tracked files as they stand,
# committed or not), in another folder, later, gives the same bytes. Nothing of the first
# build is reused.
. packaging/check-release/common.sh

check_again() {
    local again="$work/made-again/qjbmp-source" snapshot start file
    # On another kind of file system where there is one (a tmpfs, beside the disk), which
    # shows up what hangs on it, such as folders' sizes and the order they list their files
    # in. cleanup removes it.
    if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" != "$(stat -f -c %T "$work")" ] &&
        [ "$(df --output=avail -k /dev/shm | tail -n1)" -gt 200000 ]; then
        elsewhere=$(mktemp -d /dev/shm/qjbmp-again.XXXXXX)
        again="$elsewhere/qjbmp-source"
    fi
    mkdir -p "$again"
    if in_checkout; then
        snapshot=$(git stash create)
        git archive "${snapshot:-HEAD}" | tar -x -C "$again"
    else
        # Not a checkout (SOURCE_DATE_EPOCH is set, as project.sh demands): the tree less what
        # the builds made.
        tar -c --exclude='./build*' --exclude=./dist --exclude='./example/qjimg/*.bmp' . | tar -x -C "$again"
    fi
    start=$(date +%s)
    (cd "$again" && bash packaging/release.sh >"$work/release.log" 2>&1) || fail "release.sh in $again failed: $(tail "$work/release.log")"
    for file in "${artefacts[@]}" SHA256SUMS BUILDINFO; do
        cmp -s "dist/$file" "$again/dist/$file" || fail "$file made again in $again differs from dist/$file"
    done
    pass "release.sh in a fresh copy of the tree in $again ($(stat -f -c %T "$again"), $(($(date +%s) - start)) s)" \
        "gives the same bytes:" \
        "${artefacts[*]} SHA256SUMS BUILDINFO (the commit too, from git archive)"
}
