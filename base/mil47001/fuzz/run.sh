#!/usr/bin/env bash
# Builds the two fuzz targets with clang in build-fuzz and runs each on its seed corpus.
# Usage: base/mil47001/fuzz/run.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-30}"
build_dir=build-fuzz

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTEAL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target mil47001_packet_fuzz metadata_block_fuzz

for pair in mil47001_packet_fuzz:packet metadata_block_fuzz:metadata; do
    target="${pair%%:*}"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    "$build_dir/bin/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -artifact_prefix="$build_dir/$target-" "$work" "base/mil47001/fuzz/corpus/${pair##*:}"
    rm -rf "$work"
done
