#!/bin/sh
# Grabs every view and dialog in both themes and both languages, each language into its own
# subfolder. The grab tool works in a temporary HOME of its own, seeded with a small data set.
# Usage: tools/grab/grab_views.sh [build folder] [output folder]
#   TARVELLO_GRAB_SIZE=1024x680  grabs at another window size (1280x768 without it)
#   TARVELLO_GRAB_EMPTY=1        grabs the empty states (nothing stored) instead
set -e
build=${1:-build-test}
out=$(realpath -m "${2:-grabs}")
for lang in de en; do
    set -- --lang "$lang" --size "${TARVELLO_GRAB_SIZE:-1280x768}"
    if [ -n "$TARVELLO_GRAB_EMPTY" ]; then
        set -- "$@" --empty
    fi
    "$build/bin/tarvello-grab-views" "$@" "$out/$lang"
done
echo "pictures in $out"
