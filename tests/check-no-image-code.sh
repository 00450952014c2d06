#!/bin/sh
# check-no-image-code.sh UNPACKER PACKER: fails unless the unpacker holds none of stb's
# decoder and the packer, built the same way, does. The decoder is known by texts of its own
# that stay in a stripped program too; finding them in the packer shows the check can see it.
set -eu
unpacker=$1
packer=$2
decoder() { strings "$1" | grep -q -e 'bad png sig' -e 'not GIF'; }
decoder "$packer" || { echo "$packer: no stb decoder found, so this check cannot tell"; exit 1; }
if decoder "$unpacker"; then
    echo "$unpacker: links stb's image decoder"
    exit 1
fi
echo "$unpacker: no image code ($packer has it)"
