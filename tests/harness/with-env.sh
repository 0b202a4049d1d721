#!/usr/bin/env bash
# Runs a command with a private HOME and XDG folders, removed afterwards, so
# tests never share settings, logs or single-instance blocks.
set -u
base=$(mktemp -d /tmp/lumivex-test.XXXXXX)
chmod 700 "$base"
mkdir -p "$base/home" "$base/run" "$base/work"
chmod 700 "$base/run"
export HOME="$base/home" XDG_RUNTIME_DIR="$base/run"
export XDG_DATA_HOME="$base/home/.local/share" XDG_CONFIG_HOME="$base/home/.config"
export XDG_CACHE_HOME="$base/home/.cache"
export LUMIVEX_TEST_TMP="$base"
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
cd "$base/work"
"$@"
rc=$?
cd /
rm -rf "$base"
exit $rc
