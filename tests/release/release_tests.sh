#!/usr/bin/env bash
# Tests of tools/release: a signed release from a fixture payload with a throwaway certificate, its
# listing and sums, and that the certificate's password shows up in no output, file, command line or
# inherited environment. Leaves the signed exe in WORK/dist for the end-to-end run.
#   release_tests.sh WORK FIXTURES_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:?usage: release_tests.sh WORK FIXTURES_DIR}
fixtures=${2:?usage: release_tests.sh WORK FIXTURES_DIR}
rm -rf "$work"
mkdir -p "$work/tmp" "$work/bin"
work=$(cd "$work" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The two programs that are handed the password run through wrappers that record how they were
# started (arguments, environment, the modes of a password file and its folder) and then run the
# real program.
for tool in openssl osslsigncode; do
  real=$(command -v "$tool")
  cat >"$work/bin/$tool" <<EOF
#!/bin/sh
{
  printf '%s\n' "$tool \$*"
  env
  for f in "$work/tmp"/*/password; do
    [ -e "\$f" ] && echo "password file mode \$(stat -c %a "\$f") folder mode \$(stat -c %a "\$(dirname "\$f")")"
  done
} >>"$work/started.log"
exec "$real" "\$@"
EOF
  chmod +x "$work/bin/$tool"
done
export PATH="$work/bin:$PATH" TMPDIR="$work/tmp"

password="pw-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
wrong="wrong-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
(
  cd "$work" &&
  QORVEL_TEST_PW=$password openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=QORVEL4 throwaway signer" \
    -addext extendedKeyUsage=codeSigning -keyout key.pem -out cert.pem -passout env:QORVEL_TEST_PW &&
  QORVEL_TEST_PW=$password openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.p12 \
    -passin env:QORVEL_TEST_PW -passout env:QORVEL_TEST_PW
) >"$work/cert.log" 2>&1 || { cat "$work/cert.log"; echo "FAIL: no throwaway certificate"; exit 1; }
rm -f "$work/started.log"

/usr/bin/python3 "$root/tests/payload_folder/payload_fixture.py" "$fixtures" "$work/payload" || exit 1
cp -r "$work/payload" "$work/payload-older"
cp "$fixtures/fixture_module_older.dll" "$work/payload-older/QORVEL4.DLL"

# No trace of either password anywhere the runs wrote, and the private files gone.
no_trace() {
  local what=$1
  local hits
  hits=$(grep -r -a -l -F -e "$password" -e "$wrong" "$work" --exclude=cert.p12 --exclude=key.pem \
           --exclude=password.txt --exclude=release_tests.sh 2>/dev/null)
  [ -z "$hits" ] || fail "$what: the password shows in: $hits"
  [ -z "$(ls -A "$work/tmp")" ] || fail "$what: left files in its temp folder: $(ls -A "$work/tmp")"
}

echo "--- a signed release, password from the environment"
QORVEL_SIGN_PASSWORD=$password "$root/tools/release" --payload "$work/payload" --sign "$work/cert.p12" \
  --out "$work/dist" --build "$work/build" >"$work/a.out" 2>"$work/a.err"
code=$?
cat "$work/a.out" "$work/a.err"
[ "$code" = 0 ] || fail "the release failed with $code"
exe="$work/dist/Install QORVEL4.exe"
osslsigncode verify -CAfile "$work/cert.pem" -in "$exe" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log"; fail "osslsigncode verify refuses the signed exe"; }
grep -q '^Signature verification: ok' "$work/verify.log" || fail "no verified signature: $(cat "$work/verify.log")"
(cd "$work/dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files beside it"
[ "$(wc -l <"$work/dist/SHA256SUMS")" = 2 ] || fail "SHA256SUMS lists $(wc -l <"$work/dist/SHA256SUMS") files, not 2"
unsigned=$(sha256sum <"$work/build/Install QORVEL4.exe" | cut -d' ' -f1)
signed=$(sha256sum <"$exe" | cut -d' ' -f1)
[ "$unsigned" != "$signed" ] || fail "the shipped exe is the unsigned image"
expected=$(
  echo "Install QORVEL4.exe, installer of QORVEL4 4.95"
  echo "image before signing: SHA-256 $unsigned (rebuilding from the same sources and payload gives these bytes)"
  echo "signature: Authenticode-signed with cert.p12"
  echo "payload: the maintainer's folder, checked"
  /usr/bin/python3 "$root/tools/check-payload" --list "$work/payload"
)
[ "$expected" = "$(cat "$work/dist/PAYLOAD.txt")" ] ||
  fail "PAYLOAD.txt: $(diff <(echo "$expected") "$work/dist/PAYLOAD.txt")"
grep -q '^osslsigncode sign .*-readpass ' "$work/started.log" || fail "osslsigncode was not given the password by file"
modes=$(grep '^password file mode' "$work/started.log" | sort | uniq -c | sed 's/^ *//')
[ "$modes" = "2 password file mode 600 folder mode 700" ] ||
  fail "the password file was not private to the check and the signing (seen: ${modes:-no password file})"
no_trace "signed release"

echo "--- password from a file; a payload with an older module stops the release at its check"
printf '%s\n' "$password" >"$work/password.txt"
QORVEL_SIGN_PASSWORD_FILE="$work/password.txt" "$root/tools/release" --payload "$work/payload-older" \
  --sign "$work/cert.p12" --out "$work/dist-older" --build "$work/build-older" >"$work/b.out" 2>"$work/b.err"
code=$?
[ "$code" != 0 ] || fail "a release with a 4.94 module succeeded"
grep -qF '"QORVEL4.DLL": its ProductVersion under 0x0809/0x04e4 is "4.94", not the installer'"'"'s "4.95"' "$work/b.err" ||
  fail "no payload fault reported: $(cat "$work/b.err")"
! grep -q 'cannot open the certificate' "$work/b.err" || fail "the password file was not read right: $(cat "$work/b.err")"
[ ! -e "$work/dist-older" ] || fail "a refused release wrote $work/dist-older"
no_trace "release refused for its payload"

echo "--- a wrong password stops the release before it builds"
QORVEL_SIGN_PASSWORD=$wrong "$root/tools/release" --payload "$work/payload" --sign "$work/cert.p12" \
  --out "$work/dist-wrong" --build "$work/build-wrong" >"$work/c.out" 2>"$work/c.err"
code=$?
[ "$code" != 0 ] || fail "a release with a wrong password succeeded"
grep -qF "release: cannot open the certificate $work/cert.p12 with the password given" "$work/c.err" ||
  fail "no password message: $(cat "$work/c.err")"
[ ! -e "$work/build-wrong" ] || fail "a release with a wrong password started its build"
no_trace "release refused for its password"

echo "--- no password at all"
"$root/tools/release" --payload "$work/payload" --sign "$work/cert.p12" --out "$work/dist-none" \
  --build "$work/build-none" >"$work/d.out" 2>"$work/d.err"
code=$?
[ "$code" != 0 ] || fail "a release signed without a password succeeded"
grep -qF "release: --sign needs QORVEL_SIGN_PASSWORD or QORVEL_SIGN_PASSWORD_FILE" "$work/d.err" ||
  fail "no message for the missing password: $(cat "$work/d.err")"

echo "--- a build folder that is no build folder is left alone"
mkdir -p "$work/not-a-build"
echo keep >"$work/not-a-build/notes.txt"
"$root/tools/release" --payload "$work/payload" --build "$work/not-a-build" --out "$work/dist-kept" \
  >"$work/e.out" 2>"$work/e.err"
code=$?
[ "$code" != 0 ] || fail "a release emptied a folder that was no build folder"
[ "$(cat "$work/not-a-build/notes.txt" 2>/dev/null)" = keep ] || fail "the release removed files of $work/not-a-build"
grep -qF "is no build folder; not emptying it" "$work/e.err" || fail "no message for the folder: $(cat "$work/e.err")"

# What the password-handling programs were started with: never the password, by argument or by
# an inherited variable.
if grep -a -F -e "$password" -e "$wrong" "$work/started.log" >/dev/null; then
  fail "a program was started with the password: $(grep -a -F -e "$password" -e "$wrong" "$work/started.log" | head -n 3)"
fi
grep -q '^QORVEL_SIGN_PASSWORD' "$work/started.log" && fail "a program inherited a QORVEL_SIGN_PASSWORD variable"

[ "$failures" = 0 ] && echo "release tests: all passed"
exit $((failures > 0))
