#!/usr/bin/python3
# The payload check and the installer agree on every module of a table: the check passes a module
# exactly when the installer, on a later run, reads the installer's own version from it.
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import payload_fixture  # noqa: E402

parser = argparse.ArgumentParser()
for name in ("source", "fixtures", "probe", "work"):
    parser.add_argument("--" + name, required=True)
args = parser.parse_args()

check_payload = payload_fixture.check_payload
own = check_payload.version_code(check_payload.version_text(os.path.join(args.source, "resources", "version.h")))[0]
modules = os.path.join(args.work, "modules")
shutil.rmtree(modules, ignore_errors=True)
os.makedirs(modules)
probe = subprocess.run([os.path.join(args.source, "tools", "wine-run"), args.probe, "Z:" + modules.replace("/", "\\")],
                       capture_output=True, text=True)
if probe.returncode != 0:
    sys.exit("the probe failed (%d): %s" % (probe.returncode, probe.stderr))
rows = [line.split() for line in probe.stdout.splitlines() if line.strip()]
failures = []
accepted = 0
for name, code in rows:
    folder = os.path.join(args.work, "folder")
    shutil.rmtree(folder, ignore_errors=True)
    payload_fixture.make_good_folder(args.fixtures, folder)
    shutil.copyfile(os.path.join(modules, name + ".dll"), os.path.join(folder, "QORVEL4.DLL"))
    check = subprocess.run(["/usr/bin/python3", os.path.join(args.source, "tools", "check-payload"), folder],
                           capture_output=True, text=True)
    installer_accepts = int(code, 16) == own
    accepted += installer_accepts
    print("%-22s installer reads %s (%s), check %s" % (name, code, "its own" if installer_accepts else "not its own",
                                                     "passes" if check.returncode == 0 else "refuses"))
    if (check.returncode == 0) != installer_accepts:
        failures.append("%s: installer code %s, check exit %d: %s" % (name, code, check.returncode, check.stdout))
if len(rows) < 10 or accepted < 4:
    failures.append("the probe gave %d rows, %d of them the installer's own version" % (len(rows), accepted))
if "long_comments" not in [r[0] for r in rows] or int(dict(rows)["long_comments"], 16) != own:
    failures.append("the module with a 12,000-character Comments text is not read as the installer's own version")
if failures:
    sys.exit("\n".join(failures))
