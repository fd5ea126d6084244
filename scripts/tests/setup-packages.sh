#!/usr/bin/env bash
# The packages scripts/setup installs: scripts/run asks only for what building and running the
# server needs (no test, fuzz or benchmark toolchain) and says before it builds that the first build
# takes a while; scripts/test and CI ask for everything.
set -uo pipefail
cd "$(dirname "$0")/../.."

server=$(bash scripts/setup --server --list)
all=$(bash scripts/setup --list)
failed=0
fail() {
    echo "$1"
    failed=1
}

for p in build-essential cmake ninja-build libboost-all-dev libdlib-dev libicu-dev libxml2-dev \
    libxslt1-dev nlohmann-json3-dev libzip-dev libqpdf-dev wkhtmltopdf; do
    grep -qx "$p" <<<"$server" || fail "scripts/setup --server leaves out $p, which the server needs"
    grep -qx "$p" <<<"$all" || fail "scripts/setup leaves out $p"
done
for p in libgtest-dev libgmock-dev clang libclang-rt-14-dev lld libbenchmark-dev nginx; do
    grep -qx "$p" <<<"$server" && fail "scripts/setup --server installs $p, which only the tests need"
    grep -qx "$p" <<<"$all" || fail "scripts/setup leaves out $p, which the tests need"
done

# scripts/run: the server's packages, then one line on the first build (only when there is no
# program yet), then the build.
setup_line=$(grep -n '^bash scripts/setup' scripts/run | cut -d: -f1)
notice_line=$(grep -n '^ *echo .*first build takes a while' scripts/run | cut -d: -f1)
build_line=$(grep -n '^bash scripts/build' scripts/run | cut -d: -f1)
grep -q '^bash scripts/setup --server$' scripts/run || fail "scripts/run does not ask scripts/setup for the server alone"
if [ -z "$notice_line" ] || [ -z "$build_line" ] || [ "$notice_line" -gt "$build_line" ] ||
    [ -z "$setup_line" ] || [ "$setup_line" -gt "$build_line" ]; then
    fail "scripts/run does not say that the first build takes a while before it builds"
fi
grep -q '^if \[ ! -x build/bin/tealproxy \]; then$' scripts/run ||
    fail "scripts/run says that the first build takes a while also when the program is built"
# scripts/test installs everything the tests need.
grep -q '^bash scripts/setup$' scripts/test || fail "scripts/test does not install everything"

exit "$failed"
