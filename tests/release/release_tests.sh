#!/usr/bin/env bash
# Tests of tools/release: a signed release from a fixture payload with a throwaway certificate, time-
# stamped by a local time-stamp authority, its listing and sums, the refusals that come before any
# build, and that the certificate's password shows up in no output, file, command line or inherited
# environment. Leaves the signed exe in WORK/dist for the end-to-end run.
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
real_openssl=$(command -v openssl)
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

# A time-stamp authority on 127.0.0.1 only: openssl ts -reply behind a small HTTP handler, with a
# root of its own that the release is told to trust for time stamps. It calls the real openssl, so
# the wrappers above see only what the release starts.
tsa=$work/tsa
mkdir -p "$tsa"
(
  cd "$tsa" &&
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=QORVEL4 test TSA root" -keyout ca.key -out ca.pem \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign &&
  openssl req -newkey rsa:2048 -nodes -subj "/CN=QORVEL4 test TSA" -keyout tsa.key -out tsa.csr &&
  printf '%s\n' 'extendedKeyUsage=critical,timeStamping' 'keyUsage=critical,digitalSignature' >tsa.ext &&
  openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 1 -days 2 -extfile tsa.ext -out tsa.pem &&
  echo 01 >serial &&
  printf '%s\n' '[ tsa ]' 'default_tsa = here' '[ here ]' "serial = $tsa/serial" 'signer_digest = sha256' \
    'default_policy = 1.2.3.4.1' 'digests = sha256, sha384, sha512' 'accuracy = secs:1' 'ess_cert_id_alg = sha256' >tsa.cnf
) >"$work/tsa.log" 2>&1 || { cat "$work/tsa.log"; echo "FAIL: no time-stamp authority"; exit 1; }
rm -f "$work/started.log"
/usr/bin/python3 "$root/tests/release/time_stamp_authority.py" "$tsa" "$real_openssl" >"$tsa/port" 2>"$tsa/served.log" &
tsa_pid=$!
trap 'kill "$tsa_pid" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$tsa/port" ] && break; sleep 0.1; done
[ -s "$tsa/port" ] || { cat "$tsa/served.log"; echo "FAIL: the time-stamp authority did not start"; exit 1; }
tsa_url="http://127.0.0.1:$(cat "$tsa/port")"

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

echo "--- --help, and what is refused before anything is built"
"$root/tools/release" --help >"$work/help.out" 2>"$work/help.err"
code=$?
[ "$code" = 0 ] || fail "--help exits $code"
[ ! -s "$work/help.err" ] || fail "--help writes to standard error: $(cat "$work/help.err")"
for option in --payload --placeholders --sign --timestamp --timestamp-ca --out --build --help; do
  grep -q -- "^ *$option " "$work/help.out" || fail "--help does not describe $option: $(cat "$work/help.out")"
done
QORVEL_SIGN_PASSWORD=$password "$root/tools/release" --sign "$work/cert.p12" --out "$work/dist-placeholders" \
  --build "$work/build-placeholders" >"$work/p.out" 2>"$work/p.err"
code=$?
[ "$code" = 1 ] || fail "signing the placeholder payload without --placeholders exits $code"
grep -qF "release: refusing to sign the placeholder payload (no --payload DIR); give --placeholders to sign it anyway" \
  "$work/p.err" || fail "no refusal of the placeholders: $(cat "$work/p.out" "$work/p.err")"
[ ! -e "$work/build-placeholders" ] && [ ! -e "$work/dist-placeholders" ] || fail "the refused release built or wrote"

echo "--- a signed, time-stamped release, password from the environment"
QORVEL_SIGN_PASSWORD=$password "$root/tools/release" --payload "$work/payload" --sign "$work/cert.p12" \
  --timestamp "$tsa_url" --timestamp-ca "$tsa/ca.pem" \
  --out "$work/dist" --build "$work/build" >"$work/a.out" 2>"$work/a.err"
code=$?
cat "$work/a.out" "$work/a.err"
[ "$code" = 0 ] || fail "the release failed with $code"
grep -q "^release: the signature verifies against the certificate's chain, its time stamp against " "$work/a.out" ||
  fail "the release did not verify what it signed"
[ -s "$tsa/query.tsq" ] || fail "the time-stamp authority was never asked"
exe="$work/dist/Install QORVEL4.exe"
osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$tsa/ca.pem" -in "$exe" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log"; fail "osslsigncode verify refuses the signed exe"; }
grep -q '^Signature verification: ok' "$work/verify.log" || fail "no verified signature: $(cat "$work/verify.log")"
grep -q '^Timestamp Server Signature verification: ok' "$work/verify.log" ||
  fail "no verified time stamp: $(cat "$work/verify.log")"
grep -e '^Signature verification: ok' -e '^Timestamp Server Signature verification' -e 'Timestamp time:' \
  -e '^Number of verified' "$work/verify.log" | sed 's/^[[:space:]]*/  verify: /'
(cd "$work/dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files beside it"
[ "$(wc -l <"$work/dist/SHA256SUMS")" = 2 ] || fail "SHA256SUMS lists $(wc -l <"$work/dist/SHA256SUMS") files, not 2"
unsigned=$(sha256sum <"$work/build/Install QORVEL4.exe" | cut -d' ' -f1)
signed=$(sha256sum <"$exe" | cut -d' ' -f1)
[ "$unsigned" != "$signed" ] || fail "the shipped exe is the unsigned image"
expected=$(
  echo "Install QORVEL4.exe, installer of QORVEL4 4.95"
  echo "image before signing: SHA-256 $unsigned (rebuilding from the same sources and payload gives these bytes)"
  if [ -z "$(git -C "$root" status --porcelain)" ]; then
    echo "source: commit $(git -C "$root" rev-parse HEAD) (clean tree)"
  else
    echo "source: commit $(git -C "$root" rev-parse HEAD), tree not clean (changes not committed, or files not tracked)"
  fi
  echo "signature: Authenticode-signed with cert.p12, time-stamped by $tsa_url"
  echo "certificate: CN=QORVEL4 throwaway signer"
  echo "certificate SHA-256 fingerprint: $(openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha256 | cut -d= -f2)"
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

echo "--- a payload with an older module stops the release with the check's own lines, before the configure"
printf '%s\n' "$password" >"$work/password.txt"
QORVEL_SIGN_PASSWORD_FILE="$work/password.txt" "$root/tools/release" --payload "$work/payload-older" \
  --sign "$work/cert.p12" --out "$work/dist-older" --build "$work/build-older" >"$work/b.out" 2>"$work/b.err"
code=$?
[ "$code" != 0 ] || fail "a release with a 4.94 module succeeded"
grep -qF '"QORVEL4.DLL": its ProductVersion under 0x0809/0x04e4 is "4.94", not the installer'"'"'s "4.95"' "$work/b.err" ||
  fail "no payload fault reported: $(cat "$work/b.err")"
/usr/bin/python3 "$root/tools/check-payload" "$work/payload-older" 2>"$work/b.expected"
[ "$(cat "$work/b.out" "$work/b.err")" = "$(cat "$work/b.expected")" ] ||
  fail "the release said more than the check: $(diff "$work/b.expected" <(cat "$work/b.out" "$work/b.err"))"
[ ! -e "$work/build-older" ] || fail "a release refused for its payload configured $work/build-older"
[ ! -e "$work/dist-older" ] || fail "a refused release wrote $work/dist-older"
no_trace "release refused for its payload"

echo "--- a time stamp the release cannot verify (its root is in no list it was given) stops it before dist/"
QORVEL_SIGN_PASSWORD_FILE="$work/password.txt" "$root/tools/release" --payload "$work/payload" \
  --sign "$work/cert.p12" --timestamp "$tsa_url" --out "$work/dist-unverified" --build "$work/build-unverified" \
  >"$work/u.out" 2>"$work/u.err"
code=$?
[ "$code" = 1 ] || fail "a release whose time stamp does not verify exits $code"
grep -q '^Timestamp Server Signature verification: failed' "$work/u.err" ||
  fail "the verification's account is not shown: $(cat "$work/u.err")"
grep -qF "release: the signed exe does not verify with its time stamp" "$work/u.err" ||
  fail "no message for the failed verification: $(cat "$work/u.out" "$work/u.err")"
[ ! -e "$work/dist-unverified" ] || fail "a release that does not verify wrote $work/dist-unverified"
no_trace "release refused for its time stamp"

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
grep -qF "release: --sign needs QORVEL_SIGN_PASSWORD_FILE or QORVEL_SIGN_PASSWORD" "$work/d.err" ||
  fail "no message for the missing password: $(cat "$work/d.err")"

echo "--- password from a file, preferred to the variable; a build folder that is no build folder is left alone"
mkdir -p "$work/not-a-build"
echo keep >"$work/not-a-build/notes.txt"
QORVEL_SIGN_PASSWORD_FILE="$work/password.txt" QORVEL_SIGN_PASSWORD=$wrong "$root/tools/release" \
  --payload "$work/payload" --sign "$work/cert.p12" --build "$work/not-a-build" --out "$work/dist-kept" \
  >"$work/e.out" 2>"$work/e.err"
code=$?
[ "$code" != 0 ] || fail "a release emptied a folder that was no build folder"
[ "$(cat "$work/not-a-build/notes.txt" 2>/dev/null)" = keep ] || fail "the release removed files of $work/not-a-build"
! grep -q 'cannot open the certificate' "$work/e.err" || fail "the password file was not the one used: $(cat "$work/e.err")"
grep -qF "is no build folder; not emptying it" "$work/e.err" || fail "no message for the folder: $(cat "$work/e.err")"
no_trace "release refused for its build folder"

# What the password-handling programs were started with: never the password, by argument or by
# an inherited variable.
if grep -a -F -e "$password" -e "$wrong" "$work/started.log" >/dev/null; then
  fail "a program was started with the password: $(grep -a -F -e "$password" -e "$wrong" "$work/started.log" | head -n 3)"
fi
grep -q '^QORVEL_SIGN_PASSWORD' "$work/started.log" && fail "a program inherited a QORVEL_SIGN_PASSWORD variable"

[ "$failures" = 0 ] && echo "release tests: all passed"
exit $((failures > 0))
