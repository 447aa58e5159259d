#!/usr/bin/env bash
# tools/check-characters on a small tree: each byte-wise read of a path it must find, named by file
# and line, and the character-wise and wide forms it must leave alone.
#   check_characters_test.sh SOURCE_DIR WORK
set -uo pipefail
. "$(dirname "$0")/expect_check.sh"
check=${1:?usage: check_characters_test.sh SOURCE_DIR WORK}/tools/check-characters
work=${2:?}
rm -rf "$work"
mkdir -p "$work/shell" "$work/discovery" "$work/activation"
cat >"$work/discovery/bytes.cpp" <<'CODE'
// Byte-wise reads, one a line.
char* a = strrchr(path, '\\');
size_t b = strcspn(server, "\\");
bool c = path[n - 1] == '\\';
char d = (char)(c - 'a' + 'A');
bool e = SameIgnoringAsciiCase(x, y, 3);
int f = _stricmp(x, y);
CODE
cat >"$work/activation/chars.cpp" <<'CODE'
// Character-wise and wide forms; a comment may say strrchr(path, '\\').
long a = LastBackslashBefore(path, strlen(path));
bool b = wide[n] == L'\\';
bool c = SameIgnoringCase(x, y, 3);
bool d = strchr(path, '?') != nullptr;
CODE
out=$("$check" "$work")
status=$?
expected="discovery/bytes.cpp:2: backslash search by bytes; use os/path_chars.h
discovery/bytes.cpp:3: backslash search by bytes; use os/path_chars.h
discovery/bytes.cpp:4: backslash compare by bytes; use os/path_chars.h
discovery/bytes.cpp:5: case fold by bytes; use os/path_chars.h
discovery/bytes.cpp:7: case fold by bytes; use os/path_chars.h
discovery/bytes.cpp:6: ASCII-only compare by bytes; use os/path_chars.h"
expect_check "the planted tree" "$status" "$out" 1 "$expected"
echo "check-characters finds each byte-wise read and nothing else"
