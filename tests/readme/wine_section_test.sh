#!/usr/bin/env bash
# Runs the plain Wine steps of the README's "Running it under Wine (Linux)" section, taken from the
# README itself, on the bench prefix: a first start that finds no registered simulator (the log line
# its troubleshooting list names), the 32-bit registration it gives, and a second start that installs.
# Also checks that every text the troubleshooting list quotes is one the installer shows.
#   wine_section_test.sh SOURCE_DIR INSTALLER UIDRIVER MAKE_SIM_FIXTURE WORK
# The Proton forms are not run: there is no Steam here.
set -uo pipefail
source_dir=${1:?usage: wine_section_test.sh SOURCE_DIR INSTALLER UIDRIVER MAKE_SIM_FIXTURE WORK}
installer=${2:?}
driver=${3:?}
fixture=${4:?}
work=${5:?}
# shellcheck disable=SC1091
. "${WINE_BENCH_DIR:?}/bench.env"
bench_prefix=$WINEPREFIX
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The section's code blocks (indented by four spaces), each as one text, blocks split by a NUL.
section=$(awk '/^## Running it under Wine \(Linux\)$/ { on = 1; next } /^## / { on = 0 } on' "$source_dir/README.md")
[ -n "$section" ] || { echo "FAIL: README.md has no section \"Running it under Wine (Linux)\""; exit 1; }
mapfile -d '' blocks < <(awk '
  /^    / { sub(/^    /, ""); text = text $0 "\n"; next }
  { if (text != "") { printf "%s%c", text, 0; text = "" } }
  END { if (text != "") printf "%s%c", text, 0 }' <<<"$section")
start=
register=
for block in "${blocks[@]}"; do
  case "$block" in
    *protontricks*|*proton\ run*) ;;
    *'wine "Install QORVEL4.exe"'*) [ -n "$start" ] || start=$block ;;  # the first: the plain start
    *'reg add'*'/reg:32'*) register=$block ;;
  esac
done
[ -n "$start" ] || { echo "FAIL: the section gives no plain Wine start of the installer"; exit 1; }
[ -n "$register" ] || { echo "FAIL: the section gives no reg add in the 32-bit view"; exit 1; }
sim_path=$(sed -n "s/.* \/d '\([^']*\)'.*/\1/p" <<<"$register" | head -n1)
[ -n "$sim_path" ] || { echo "FAIL: the registration names no path (/d '...')"; exit 1; }

# The pilot's machine: the bench prefix as ~/.wine, the installer in ~/Downloads, FSX in the folder
# the registration names (an SP2 executable and its SimConnect builds), and a user who has run it.
rm -rf "$work"
mkdir -p "$work/home/Downloads"
ln -s "$bench_prefix" "$work/home/.wine"
cp "$installer" "$work/home/Downloads/Install QORVEL4.exe"
sim_unix="$bench_prefix/drive_c/$(sed 's/^[Cc]:\\//; s/\\$//; s/\\/\//g' <<<"$sim_path")"
user_fsx="$bench_prefix/drive_c/users/$(whoami)/AppData/Roaming/Microsoft/FSX"
winsxs="$bench_prefix/drive_c/windows/winsxs"
ls -A "$winsxs" | sort >"$work/winsxs-before"
made_user_fsx=0
[ -e "$user_fsx" ] || made_user_fsx=1
# What the steps leave in the shared bench goes again; its registry keys go in the next test's set-up.
cleanup() {
  rm -rf "$sim_unix"
  [ "$made_user_fsx" = 0 ] || rm -rf "$user_fsx"
  comm -13 "$work/winsxs-before" <(ls -A "$winsxs" | sort) | while IFS= read -r name; do rm -rf "${winsxs:?}/$name"; done
  wine reg delete 'HKLM\SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\10.0' /f /reg:32 >/dev/null 2>&1
}
trap cleanup EXIT
wine "$fixture" exe "${sim_path%\\}" 0 10.0.61637.0 || { echo "FAIL: no simulator fixture"; exit 1; }
for build in 10.0.60905.0 10.0.61242.0 10.0.61259.0; do
  wine "$fixture" simconnect "$build" || { echo "FAIL: no SimConnect fixture"; exit 1; }
done
mkdir -p "$user_fsx"
printf '[Main]\r\n' >"$user_fsx/FSX.CFG"

# Runs a block as a pilot's shell would, with HOME at the pilot's home; the installer's boxes are
# answered OK (and its file dialog cancelled) by the UI driver in place of the pilot.
run_block() {
  local name=$1 block=$2
  (
    export HOME="$work/home"
    unset WINEPREFIX
    wine() {
      if [ "$1" = "Install QORVEL4.exe" ]; then
        command wine "$driver" --auto "$(command winepath -w "$PWD/$1" 2>/dev/null)" >"$work/$name.driver"
      else
        command wine "$@"
      fi
    }
    set -e
    eval "$block"
  ) >"$work/$name.out" 2>&1
}
log="$work/home/Downloads/QORVEL4 Install.log"
# The pilot's shell keeps the start block's variables (the prefix) for the blocks after it.
assignments=$(grep -E '^[A-Za-z_][A-Za-z0-9_]*=[^ ]*( +#.*)?$' <<<"$start")
[ -n "$assignments" ] && assignments+=$'\n'

echo "--- the start, with no simulator registered"
run_block first "$start" || fail "the start failed: $(cat "$work/first.out")"
grep -qF "open dialog \"FSX or Prepar3D not found! Please locate and 'open' FSX or Prepar3D.EXE:\"" "$work/first.driver" ||
  fail "no file dialog asking for the simulator: $(cat "$work/first.driver")"
[ ! -e "$log" ] || fail "a cancelled run left a log file, which the README says it does not"
tr -d '\r' <"$work/first.driver" | grep -qx 'exit=3' || fail "the cancelled run did not end with 3: $(cat "$work/first.driver")"

echo "--- the registration in the 32-bit view, then the start again"
run_block register "$assignments$register" || fail "the registration failed: $(cat "$work/register.out")"
grep -qF "$sim_path" "$work/register.out" || fail "its query does not show the path: $(cat "$work/register.out")"
wine reg query 'HKLM\SOFTWARE\Wow6432Node\Microsoft\Microsoft Games\Flight Simulator\10.0' /v SetupPath \
  >"$work/wow.out" 2>&1 || fail "the key is not under Wow6432Node for a 64-bit program: $(cat "$work/wow.out")"
rm -f "$log"
run_block second "$start" || fail "the second start failed: $(cat "$work/second.out")"
tr -d '\r' <"$work/second.driver" | grep -qx 'exit=0' || fail "the install did not end with 0: $(cat "$work/second.driver")"
tr -d '\r' <"$log" | grep -qF "Okay -- installed QORVEL4 into \"${sim_path%\\}\\Modules\\QORVEL4.DLL\"" ||
  fail "the log beside the installer has no install line: $(tr -d '\r' <"$log" 2>&1 | tail -n 20)"
! tr -d '\r' <"$log" | grep -qF "sufficient privileges" || fail "the prefix's user was not an administrator"
[ -f "$sim_unix/Modules/QORVEL4.DLL" ] || fail "no QORVEL4.DLL in $sim_unix/Modules"
[ -f "$sim_unix/Modules/QORVEL4 Install.log" ] || fail "no log in the simulator's Modules folder"
grep -qF "QORVEL4" "$user_fsx/DLL.XML" 2>/dev/null || fail "the user's DLL.XML does not list the module"

echo "--- every text the troubleshooting list quotes is the installer's"
# Quotes inside `code` are commands, not texts; a quote may wrap onto the next line.
quoted=$(sed -n '/^When it goes wrong/,$p' <<<"$section" | tr '\n' ' ' | sed 's/`[^`]*`//g; s/  */ /g' |
  grep -o '"[^"]*"' | sed 's/^"//; s/"$//')
[ "$(wc -l <<<"$quoted")" -ge 5 ] || fail "the troubleshooting list quotes too few lines: $quoted"
/usr/bin/python3 - "$source_dir" "$quoted" <<'PY' || failures=$((failures + 1))
import glob, re, sys
root, quoted = sys.argv[1], sys.argv[2].splitlines()
lines = set()
for path in glob.glob(root + "/*/*.cpp"):
    for literal in re.findall(r'"((?:[^"\\\n]|\\.)*)"', open(path, encoding="latin-1").read()):
        text = literal.replace("\\r", "").replace("\\n", "\n").replace('\\"', '"').replace("\\\\", "\\")
        for line in text.split("\n"):
            # A text that is mostly filled in (such as "%s=%s") would match anything.
            if len(re.sub(r"%(?:\.\*)?l?[a-z]", "", line)) >= 10:
                lines.add(re.sub(r"%(?:\\\.\\\*)?l?[a-z]", ".+", re.escape(line)))
for text in quoted:
    if not any(re.fullmatch(p, text) for p in lines):
        print("FAIL: the troubleshooting list quotes \"%s\", a text the installer never shows" % text)
        sys.exit(1)
PY

[ "$failures" = 0 ] && echo "wine section: all passed"
exit $((failures > 0))
