#!/usr/bin/env bash
# create: makes a fresh Wine prefix at $WINEPREFIX for this run's windows tests.
# remove: stops what still runs in it and removes it.
set -euo pipefail
command -v wine >/dev/null || { echo "wine is missing: apt-get install wine wine64"; exit 1; }
: "${WINEPREFIX:?the windows tests set WINEPREFIX}"
case $1 in
    create)
        [ ! -d "$WINEPREFIX" ] || wineserver --kill || true
        rm -rf "$WINEPREFIX"
        wineboot --init
        wineserver --wait
        echo "made a Wine prefix at $WINEPREFIX"
        ;;
    remove)
        [ ! -d "$WINEPREFIX" ] || wineserver --kill || true
        rm -rf "$WINEPREFIX"
        ;;
    *)
        echo "usage: wine_prefix.sh create|remove"
        exit 2
        ;;
esac
