#!/usr/bin/env bash
# tools/check-door on a small tree: each file-changing call made outside the door's files, named by
# file and line; the door's own calls, reads, and calls named only in comments or texts left alone.
#   check_door_test.sh SOURCE_DIR WORK
set -uo pipefail
. "$(dirname "$0")/expect_check.sh"
check=${1:?usage: check_door_test.sh SOURCE_DIR WORK}/tools/check-door
work=${2:?}
rm -rf "$work"
mkdir -p "$work/os" "$work/slots" "$work/shell" "$work/placement" "$work/run"
cat >"$work/os/door_replace.cpp" <<'CODE'
// The door may change files.
BOOL a = MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING);
HANDLE b = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
CODE
cat >"$work/placement/writes.cpp" <<'CODE'
// Changes outside the door, one a line.
BOOL a = DeleteFileA(path);
BOOL b = SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
HANDLE c = CreateFileA(path, GENERIC_READ, 0, nullptr,
                       CREATE_ALWAYS, 0, nullptr);
LONG d = NtSetInformationFile(file, &io, &info, sizeof info, 10);
CODE
cat >"$work/slots/state.cpp" <<'CODE'
BOOL a = RemoveDirectoryA(path);
CODE
cat >"$work/run/reads.cpp" <<'CODE'
// A read, and calls that are only named: DeleteFileA(path) in a comment.
HANDLE a = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
const char* b = "MoveFileExA(x, y, 0)";
/* SetFileAttributesA(path, 0) */
CODE
out=$("$check" "$work")
status=$?
expected="placement/writes.cpp:2: DeleteFileA changes a file outside the door (os/door*.cpp)
placement/writes.cpp:3: SetFileAttributesW changes a file outside the door (os/door*.cpp)
placement/writes.cpp:4: CreateFileA changes a file outside the door (os/door*.cpp)
placement/writes.cpp:6: NtSetInformationFile changes a file outside the door (os/door*.cpp)
slots/state.cpp:1: RemoveDirectoryA changes a file outside the door (os/door*.cpp)"
expect_check "the planted tree" "$status" "$out" 1 "$expected"
echo "check-door finds each file-changing call outside the door and nothing else"
