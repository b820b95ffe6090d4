#!/bin/sh
# Seeds a temporary HOME with the default data set and grabs every view in both themes.
# Usage: tools/grab/grab_views.sh [build folder] [output folder]
set -e
build=${1:-build-test}
out=$(realpath -m "${2:-grabs}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home "$build/bin/tarvello-seed"
HOME=$home QT_QPA_PLATFORM=offscreen "$build/bin/tarvello-grab-views" "$out"
echo "pictures in $out"
