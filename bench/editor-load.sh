#!/bin/sh
# What the open editor costs in a host while audio plays: tarn-host view with the built bundle,
# pinned to one core under Xvfb (software path; Xvfb's vertical blank runs at 100 Hz), at the
# editor's smallest, a middle and its largest size. For each size: the process's CPU time per
# second of audio with the test signal, with the signal clipping (output trim +12 dB) and with
# silence; and the longest message-thread stall in the first second after the output first clips,
# 2 s into the play, and over the three seconds it keeps clipping.
#
#   bench/editor-load.sh [--build dir] [--plugin path] [--core N] [--seconds S] [--sizes "WxH ..."]
#
# Each CPU figure is measured from 4 s of play to the end, so the editor's opening is left out.
set -eu

build=build/release
plugin=
core=3
seconds=20
sizes="450x360 900x720 1440x980"

while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --plugin) plugin=$2; shift 2 ;;
        --core) core=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

host="$build/tools/host/tarn-host"
[ -x "$host" ] || { echo "no $host: build the tree first" >&2; exit 1; }
[ -n "$plugin" ] || plugin="$build/runtime/Tarn_artefacts/Release/VST3/Tarn.vst3"

run() {
    xvfb-run -a -s "-screen 0 1920x1080x24" taskset -c "$core" "$host" view --plugin "$plugin" "$@" 2>/dev/null
}

cpu() {
    run "$@" --seconds "$seconds" --measure-from 4 | sed -n 's/^cpu: .*(\(.*\) % of a core)$/\1/p'
}

# "wall / busy": the longest gap between the message thread's 2 ms timer ticks, and the most CPU
# time the thread spent between two ticks (the first includes time other processes took the core);
# in the first second after the output starts to clip, and over the three seconds of clipping.
stall() {
    run "$@" --seconds 5 --measure-from 2 --watch-stalls --param-at 2:outputTrim=12 \
        | sed -n -e 's/^in the first second: longest gap \([0-9.]*\) ms, longest work \([0-9.]*\) ms$/\1 \/ \2/p' \
                 -e 's/^longest message-thread gap: \([0-9.]*\) ms.*/\1/p' -e 's/^longest message-thread work between timer ticks: \([0-9.]*\) ms.*/\1/p' \
        | paste -sd'|' | awk -F'|' '{ printf "%-16s %16s", $3, $1 " / " $2 }'
}

printf '%-10s %10s %10s %10s %18s %16s\n' size music overload silence "first overload" "clipping 3 s"
printf '%-10s %10s %10s %10s %18s %16s\n' "" "% core" "% core" "% core" "stall ms wall/busy" "longest wall/busy"
for size in $sizes; do
    music=$(cpu --size "$size")
    overload=$(cpu --size "$size" --param outputTrim=12)
    silence=$(cpu --size "$size" --silence)
    longest=$(stall --size "$size")
    printf '%-10s %10s %10s %10s %s\n' "$size" "$music" "$overload" "$silence" "$longest"
done
