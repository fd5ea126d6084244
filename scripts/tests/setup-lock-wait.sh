#!/usr/bin/env bash
# scripts/setup on a machine where another package run holds apt's locks (a fresh machine's daily
# package jobs at boot): every apt-get waits for dpkg's lock for a bounded time, the package lists'
# lock, which apt-get does not wait for, is tried again until as long has passed, and the set-up says
# that it waits. apt-get, dpkg-query, sudo and sleep are stand-ins that record their calls.
set -uo pipefail
cd "$(dirname "$0")/../.."

failed=0
fail() {
    echo "$1"
    failed=1
}

stand_ins=$(mktemp -d)
trap 'rm -rf "$stand_ins"' EXIT
cat >"$stand_ins/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STAND_INS/calls"
if [[ " $* " == *" update "* ]]; then
    tries=$(($(cat "$STAND_INS/update-tries" 2>/dev/null || echo 0) + 1))
    echo "$tries" >"$STAND_INS/update-tries"
    # A set-up that never gives up is stopped here, and shows as too many tries.
    [ "$tries" -le 20 ] || { echo "E: tried 20 times" >&2; exit 100; }
    if [ "$tries" -le "$LOCKED_TRIES" ]; then
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
        exit 100
    fi
    [ "$UPDATE_FAILS" = 0 ] || { echo "E: The repository is not signed." >&2; exit 100; }
fi
exit 0
EOF
printf '#!/bin/sh\nexit 1\n' >"$stand_ins/dpkg-query"        # nothing is installed
printf '#!/bin/sh\nexec "$@"\n' >"$stand_ins/sudo"
printf '#!/bin/sh\necho "sleep $*" >>"$STAND_INS/calls"\n' >"$stand_ins/sleep"
chmod +x "$stand_ins"/*

# Runs scripts/setup --server against the stand-ins; sets status, output and calls.
run_setup() {
    rm -f "$stand_ins/calls" "$stand_ins/update-tries"
    output=$(STAND_INS=$stand_ins LOCKED_TRIES=$1 UPDATE_FAILS=$2 TEAL_SETUP_LOCK_WAIT=${3:-600} \
        PATH="$stand_ins:$PATH" bash scripts/setup --server 2>&1)
    status=$?
    calls=$(cat "$stand_ins/calls" 2>/dev/null)
}

# The lists are locked for two tries, then free: the set-up waits, says so, and installs.
run_setup 2 0
[ "$status" -eq 0 ] || fail "scripts/setup gave up while another package run held the lists ($status): $output"
grep -q 'waits up to 600 seconds for another package run to end' <<<"$output" ||
    fail "scripts/setup does not say that it waits for another package run: $output"
[ "$(grep -c 'another package run holds the package lists; trying again in 5 seconds' <<<"$output")" -eq 2 ] ||
    fail "scripts/setup does not say each time that it waits for the package lists: $output"
[ "$(grep -c '^apt-get.* update' <<<"$calls")" -eq 3 ] || fail "scripts/setup did not try the update three times: $calls"
[ "$(grep -c '^apt-get.* install' <<<"$calls")" -eq 1 ] || fail "scripts/setup did not install once: $calls"
if grep '^apt-get' <<<"$calls" | grep -vq -- '-o DPkg::Lock::Timeout=600 '; then
    fail "an apt-get of scripts/setup does not wait for dpkg's lock: $calls"
fi

# Locked for good: the set-up gives up once its bound has passed (here 20 seconds: 5 tries, 5 seconds
# apart), and waits for dpkg's lock as long.
run_setup 1000 0 20
[ "$status" -ne 0 ] || fail "scripts/setup went on with the package lists locked"
[ "$(grep -c '^apt-get.* update' <<<"$calls")" -eq 5 ] ||
    fail "scripts/setup tried the locked lists $(grep -c '^apt-get.* update' <<<"$calls") times, not 5"
grep -q -- '-o DPkg::Lock::Timeout=20 ' <<<"$calls" || fail "scripts/setup waits for dpkg's lock apart from its bound: $calls"
grep -q '^apt-get.* install' <<<"$calls" && fail "scripts/setup installed without the package lists"

# Any other failure of the update ends the set-up at once, with apt-get's reason.
run_setup 0 1
[ "$status" -ne 0 ] || fail "scripts/setup went on after the update failed"
[ "$(grep -c '^apt-get.* update' <<<"$calls")" -eq 1 ] || fail "scripts/setup tried a failed update again: $calls"
grep -q 'The repository is not signed' <<<"$output" || fail "scripts/setup hides apt-get's reason: $output"

exit "$failed"
