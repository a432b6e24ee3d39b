#!/bin/sh
# Digests of every file the compiler writes for the example model and for
# generated benchmark models of each source kind, compiled with every
# hardware thread and again held on one CPU. Run it with the program before
# and after a change and compare the lists: they must be identical.
#
#   bench/output_digest.sh <build dir> <work dir> [vertices ...]  > digests.txt
#   diff before.txt after.txt
#
# Default sizes: 3000 and 120000 unified vertices. The work dir is emptied.
set -eu
build=$(cd "$1" && pwd)
work=$2
shift 2
sizes=${*:-3000 120000}
source=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$work"
mkdir -p "$work"

# Compiles a script twice (all threads, then one CPU) and lists the outputs.
compile() {
    game=$1 script=$2 label=$3
    for mode in all one; do
        rm -rf "$game/models"
        if [ $mode = all ]; then
            "$build/tarnquill" -quiet -nop4 -game "$game" "$script" > "$work/$label.$mode.log" 2>&1 || echo "$label $mode: exit $?"
        else
            taskset -c "$(cut -d' ' -f39 /proc/self/stat)" \
                "$build/tarnquill" -quiet -nop4 -game "$game" "$script" > "$work/$label.$mode.log" 2>&1 || echo "$label $mode: exit $?"
        fi
        if [ -d "$game/models" ]; then
            (cd "$game/models" && find . -type f | LC_ALL=C sort | xargs sha256sum) | sed "s|^|$label $mode |"
        fi
    done
}

cp -r "$source/examples" "$work/example"
compile "$work/example/game" "$work/example/content/example.qc" example

for v in $sizes; do
    "$build/bench/bench_gen" "$work/v$v" -vertices "$v" > /dev/null
    for script in model model_dmx model_kv2 model_fbx; do
        compile "$work/v$v" "$work/v$v/content/$script.qc" "v$v.$script"
    done
done
