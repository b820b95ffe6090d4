#!/bin/sh
# Seeds a temporary HOME with the default data set and grabs every view in both themes.
# Usage: tools/grab/grab_views.sh [build folder] [output folder]
#   TARVELLO_GRAB_SIZE=1024x680  grabs at another window size (1280x800 without it)
#   TARVELLO_GRAB_EMPTY=1        grabs a fresh HOME with nothing stored (the empty states) instead
set -e
build=${1:-build-test}
out=$(realpath -m "${2:-grabs}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
if [ -z "$TARVELLO_GRAB_EMPTY" ]; then
    HOME=$home "$build/bin/tarvello-seed"
fi
HOME=$home QT_QPA_PLATFORM=offscreen "$build/bin/tarvello-grab-views" "$out"
echo "pictures in $out"
