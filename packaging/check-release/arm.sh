# shellcheck shell=bash
# The Arm builds (aarch64/arm64, armhf): each tar.gz with the .deb after it, of the same
# programs, checked as the x86_64 ones are, their programs run under qemu-user-static; what
# they make is byte for byte the x86_64 programs' (same_as_x86_64, which the x86_64 tar.gz,
# checked first, gives its reference).
. packaging/check-release/common.sh
. packaging/check-release/tgz.sh
. packaging/check-release/deb.sh

check_arm() {
    local i top
    for ((i = 0; i < ${#armPresets[@]}; i += 2)); do
        check_tgz "${armPresets[i]}"
        top=$(artefact "${armPresets[i]}")
        top=${top%.tar.gz}
        check_deb "${armPresets[i + 1]}" "${armPresets[i]}" "${top##*-linux-}"
    done
}
