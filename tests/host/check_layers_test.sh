#!/usr/bin/env bash
# tools/check-layers on a small tree: each include that climbs a floor, and each file on no floor,
# named by file and line; includes down and sideways, and the entry point's, left alone.
#   check_layers_test.sh SOURCE_DIR WORK
set -uo pipefail
. "$(dirname "$0")/expect_check.sh"
check=${1:?usage: check_layers_test.sh SOURCE_DIR WORK}/tools/check-layers
work=${2:?}
rm -rf "$work"
mkdir -p "$work/os" "$work/slots" "$work/shell/entry" "$work/discovery" "$work/placement" "$work/run" "$work/stray"
cat >"$work/os/door.cpp" <<'CODE'
#include "os/text.h"
#include "shell/install_log.h"
#include <windows.h>
CODE
cat >"$work/slots/run_state.h" <<'CODE'
#include "os/windows_version.h"
#include "discovery/catalogue.h"
CODE
cat >"$work/shell/notice.cpp" <<'CODE'
#include "slots/run_state.h"
  #  include "run/install_run.h"
CODE
cat >"$work/discovery/check.cpp" <<'CODE'
#include "placement/simconnect_check.h"
#include "shell/install_log.h"
#include "run/run_phases.h"
CODE
cat >"$work/run/run_phases.cpp" <<'CODE'
#include "discovery/discovery.h"
#include "shell/entry/main.h"
CODE
cat >"$work/shell/entry/main.cpp" <<'CODE'
#include "run/install_run.h"
#include "shell/window.h"
CODE
echo '#include "os/text.h"' >"$work/stray/odd.cpp"
out=$("$check" "$work")
status=$?
expected="discovery/check.cpp:3: includes run/run_phases.h (the runs) from the steps
os/door.cpp:2: includes shell/install_log.h (the shell) from the ground floor
run/run_phases.cpp:2: includes shell/entry/main.h (the entry point) from the runs
shell/notice.cpp:2: includes run/install_run.h (the runs) from the shell
slots/run_state.h:2: includes discovery/catalogue.h (the steps) from the slots
stray/odd.cpp: on no floor"
expect_check "the planted tree" "$status" "$out" 1 "$expected"
# A tree that keeps to its floors passes.
rm -r "$work/stray"
rm "$work/os/door.cpp" "$work/slots/run_state.h" "$work/shell/notice.cpp" "$work/discovery/check.cpp" "$work/run/run_phases.cpp"
out=$("$check" "$work")
status=$?
expect_check "a tree on its floors" "$status" "$out" 0 ""
echo "check-layers finds each climbing include and nothing else"
