#!/usr/bin/env bash
# Builds the engine's libFuzzer targets with clang (address and undefined-behaviour sanitizers)
# and runs each for a while. Usage: formsengine/fuzz/run.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-30}"
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEAL_BUILD_TESTS=OFF -DTEAL_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
cmake --build "$build" -j4 --target formsengine_parse_fuzzer formsengine_package_fuzzer
mkdir -p "$build/fuzz-corpus/parse" "$build/fuzz-corpus/package"
for f in formsengine/data/samples/*; do
    printf '\000' | cat - "$f" > "$build/fuzz-corpus/parse/$(basename "$f")"
done
# Seed for the package target: the shipped APP-11(D) package as an archive.
(cd formsengine/data && rm -f "../../$build/fuzz-corpus/package/seed.cpk" &&
    zip -q -r "../../$build/fuzz-corpus/package/seed.cpk" APP11D-1)
# The engine's system log goes to the working folder: keep it inside the build folder.
cd "$build"
bin/formsengine_parse_fuzzer -max_total_time="$seconds" -max_len=8192 -timeout=10 fuzz-corpus/parse
bin/formsengine_package_fuzzer -max_total_time="$seconds" -max_len=65536 -timeout=10 fuzz-corpus/package
