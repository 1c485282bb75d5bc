#!/bin/sh
# Stands in for FFmpeg 9 where it differs from Debian's ffmpeg in what this program meets: it no
# longer knows -vsync and -async, and rejects them the way FFmpeg 9 does, with the banner, its two
# lines and the status of AVERROR_OPTION_NOT_FOUND. Anything else goes to Debian's ffmpeg.
for argument in "$@"; do
    case $argument in
    -vsync | -async)
        printf '%s\n' "ffmpeg version 9.0-standin Copyright (c) 2000-2026 the FFmpeg developers" >&2
        printf "Unrecognized option '%s'.\n" "${argument#-}" >&2
        printf '%s\n' "Error splitting the argument list: Option not found" >&2
        exit 8
        ;;
    esac
done
exec /usr/bin/ffmpeg "$@"
