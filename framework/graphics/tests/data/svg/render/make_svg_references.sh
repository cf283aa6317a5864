#!/bin/sh
# Renders every test picture of this folder with rsvg-convert (Debian librsvg2-bin) at
# 128 x 128 on white: the references that the drawing tests compare with. Run it again
# after changing or adding a picture and commit the PNG files it writes.
set -eu
cd "$(dirname "$0")"
for svg in *.svg; do
    rsvg-convert --width 128 --height 128 --background-color white --format png \
        --output "${svg%.svg}.png" "$svg"
done
