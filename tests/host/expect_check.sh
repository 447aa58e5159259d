# Sourced by the tests of the house's checks: a check's exit status and what it printed, held
# against what the planted tree must give; on a difference it prints both and ends the test.
#   expect_check WHAT STATUS OUT EXPECTED_STATUS EXPECTED_OUT
expect_check() {
  if [ "$2" != "$4" ] || [ "$3" != "$5" ]; then
    echo "FAIL: $1: exit $2, printed:"
    echo "$3"
    echo "expected exit $4, printed:"
    echo "$5"
    exit 1
  fi
}
