#!/bin/sh
# Fails unless REALPluginMain is the only function the bundle exports.
set -eu
functions=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtWwi]$/ { print $3 }')
if [ "$functions" != "REALPluginMain" ]; then
    echo "$1 exports these functions:"
    echo "$functions"
    exit 1
fi
