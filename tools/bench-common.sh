# Shared by the run benchmarks (sourced): a bench with FSX registered, and the median of timed runs.
# Needs: cd to the repository root first; BENCH_DIR set to the bench folder.

# Brings the bench up in BENCH_DIR with FSX boxed registered at D:\FSX (32-bit view, as its installer
# does) and copies the installer into the Public Downloads folder, where users start it from.
bench_fsx_up() {
  tools/wine-bench up "$BENCH_DIR" win64 >/dev/null
  # shellcheck disable=SC1091
  . "$BENCH_DIR/bench.env"
  mkdir -p "$BENCH_DRIVE_D/FSX/Modules"
  wine 'C:\windows\syswow64\reg.exe' add 'HKLM\SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\10.0' \
    /v SetupPath /d 'D:\FSX' /f </dev/null >/dev/null 2>&1
  # A simulator that passes its checks (FSX SP2's executable and SimConnect), run once by this user,
  # so that a run goes all the way without a box, as on a pilot's machine.
  local fixture=build/windows/tests/windows/make_sim_fixture.exe
  wine "$fixture" exe 'D:\FSX' 0 10.0.61637.0 </dev/null >/dev/null 2>&1
  wine "$fixture" simconnect 10.0.61259.0 </dev/null >/dev/null 2>&1
  local appdata
  appdata=$(wine cmd /c echo %APPDATA% </dev/null 2>/dev/null | tr -d '\r')
  appdata=$(winepath -u "$appdata" 2>/dev/null)
  mkdir -p "$appdata/Microsoft/FSX"
  printf '[Main]\r\n' >"$appdata/Microsoft/FSX/FSX.CFG"
  BENCH_DOWNLOADS="$WINEPREFIX/drive_c/users/Public/Downloads"
  mkdir -p "$BENCH_DOWNLOADS"
  # BENCH_INSTALLER_EXE names another build of the installer, to compare before and after a change.
  cp "${BENCH_INSTALLER_EXE:-build/windows/Install QORVEL4.exe}" "$BENCH_DOWNLOADS/Install QORVEL4.exe"
  BENCH_INSTALLER='C:\users\Public\Downloads\Install QORVEL4.exe'
}

# Seconds, to the millisecond, that one run of "$@" takes; the command's output is dropped.
# BENCH_BEFORE_RUN, when set, is run (untimed) first, to put the machine back as a run found it.
time_one_run() {
  if [ -n "${BENCH_BEFORE_RUN:-}" ]; then "$BENCH_BEFORE_RUN"; fi
  local begin end code=0
  begin=$(date +%s%N)
  "$@" </dev/null >/dev/null 2>&1 || code=$?
  end=$(date +%s%N)
  if [ "$code" != 0 ]; then echo "bench: exit code $code from: $*" >&2; fi
  awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.3f\n", (e - b) / 1e9 }'
}

# The median of a list of numbers, one per line on stdin.
median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
