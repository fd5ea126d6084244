#!/usr/bin/env bash
# What scripts/run and scripts/fuzz say before they set up and build, in copies of them beside
# stand-ins for the set-up, the build and the program:
# - scripts/run, before its first build: that it takes a while, longer on a busy machine (with the
#   machine's load), and that --help waits for the build; once the program is built, nothing of it;
# - scripts/fuzz with a target the build does not list: its name, with the closest one listed,
#   before the set-up or a build starts (the stand-ins fail when called).
set -uo pipefail
source_root="$(cd "$(dirname "$0")/../.." && pwd)"

failed=0
fail() {
    echo "$1"
    failed=1
}

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts"
cp "$source_root/scripts/run" "$source_root/scripts/fuzz" "$tree/scripts/"

# scripts/run: a set-up that does nothing, a build that makes a program that says its words.
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/setup"
printf '#!/bin/sh\nmkdir -p build/bin\nprintf "#!/bin/sh\\necho tealproxy \\"\\$*\\"\\n" >build/bin/tealproxy\nchmod +x build/bin/tealproxy\n' \
    >"$tree/scripts/build"
first=$(bash "$tree/scripts/run" --help 2>&1)
for said in "the first build takes a while, about 20 minutes on two free cores and longer on a busy machine" \
    "(its load now: " "The program lists its options once it is built." "tealproxy --help"; do
    [[ "$first" == *"$said"* ]] || fail "scripts/run --help before the first build did not say: $said"$'\n'"$first"
done
again=$(bash "$tree/scripts/run" --help 2>&1)
[ "$again" = "tealproxy --help" ] || fail "scripts/run --help once built said: $again"

# scripts/fuzz: a set-up and a build that fail, and the targets a build listed.
printf '#!/bin/sh\necho "$0 ran" >&2\nexit 7\n' >"$tree/scripts/setup"
cp "$tree/scripts/setup" "$tree/scripts/build"
mkdir -p "$tree/build-asan"
printf 'wire_frames_fuzzer\napi_arguments_fuzzer\nformsengine_package_fuzzer\n' >"$tree/build-asan/fuzzers.txt"
while IFS='|' read -r words expected; do
    # shellcheck disable=SC2086
    output=$(bash "$tree/scripts/fuzz" 5 $words 2>&1)
    status=$?
    [ "$status" = 1 ] || fail "scripts/fuzz 5 $words: status $status, not 1: $output"
    [ "$output" = "$expected" ] || fail "scripts/fuzz 5 $words said: $output"$'\n'"  not: $expected"
done <<'CASES'
wire_frame_fuzzer|no target wire_frame_fuzzer; build-asan/fuzzers.txt lists them (the closest: wire_frames_fuzzer)
api_arguments_fuzzer sessions|no target sessions; build-asan/fuzzers.txt lists them
CASES
# A listed name goes on to the set-up.
output=$(bash "$tree/scripts/fuzz" 5 wire_frames_fuzzer 2>&1)
[[ "$output" == *"scripts/setup ran"* ]] || fail "a listed target did not reach the set-up: $output"

[ "$failed" = 0 ] && echo "scripts/run and scripts/fuzz say what they do before they build"
exit "$failed"
