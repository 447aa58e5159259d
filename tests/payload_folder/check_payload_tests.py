#!/usr/bin/python3
# Tests of the payload folder check: broken folders with one fault each, a good one, and the configure gate.
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import payload_fixture  # noqa: E402

ARGS = None
VERSION = payload_fixture.check_payload.version_text(
    os.path.join(HERE, "..", "..", "resources", "version.h"))


def run_check(*args):
    run = subprocess.run(["/usr/bin/python3", os.path.join(ARGS.source, "tools", "check-payload"), *args],
                         capture_output=True, text=True)
    return run.returncode, run.stdout, run.stderr


def fixture(name):
    return os.path.join(ARGS.fixtures, "fixture_module_%s.dll" % name)


def good_folder(name):
    folder = os.path.join(ARGS.work, name)
    shutil.rmtree(folder, ignore_errors=True)
    payload_fixture.make_good_folder(ARGS.fixtures, folder)
    return folder


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def truncate_zip(path):
    with open(path, "rb") as f:
        data = f.read()
    write(path, data[:len(data) // 2])


def build_program(path):
    source = os.path.join(ARGS.work, "program.c")
    with open(source, "w") as f:
        f.write("int main(void) { return 0; }\n")
    subprocess.run([ARGS.cc, "-s", "-o", path, source], check=True)


def rename_lower(folder):
    os.rename(os.path.join(folder, "QORVEL4.DLL"), os.path.join(folder, "qorvel4.dll"))


# One fault each: what is done to a good folder, the file it names, and what the check must say of it.
BROKEN = [
    ("a document missing", lambda d: os.remove(os.path.join(d, "QORVEL4 History.pdf")),
     "QORVEL4 History.pdf", "missing"),
    ("the module under a name of the wrong case", rename_lower,
     "QORVEL4.DLL", 'missing (there is "qorvel4.dll": names must match exactly)'),
    ("an empty PDF", lambda d: write(os.path.join(d, "Lua License.pdf"), b""),
     "Lua License.pdf", "empty"),
    ("a PDF without its header", lambda d: write(os.path.join(d, "LuaFileSystem.pdf"), b"Lua File System\r\n"),
     "LuaFileSystem.pdf", "not a PDF (it does not begin with the header %PDF-)"),
    ("an interface DLL that is a text file",
     lambda d: write(os.path.join(d, "SimConnectP3D2.dll"), b"SimConnect for Prepar3D v2\r\n"),
     "SimConnectP3D2.dll", "not a 32-bit PE DLL ("),
    ("an interface DLL that is a program", lambda d: build_program(os.path.join(d, "SimConnectP3D3.dll")),
     "SimConnectP3D3.dll", "not a 32-bit PE DLL (a program, not a DLL)"),
    ("the module a text file", lambda d: write(os.path.join(d, "QORVEL4.DLL"), b"MZ but no more\r\n"),
     "QORVEL4.DLL", "not a 32-bit PE DLL ("),
    ("a ZIP cut short", lambda d: truncate_zip(os.path.join(d, "Example LUA plugins.zip")),
     "Example LUA plugins.zip", "not a ZIP that tests clean (unzip -t: "),
    ("a module of version 4.94", lambda d: shutil.copyfile(fixture("older"), os.path.join(d, "QORVEL4.DLL")),
     "QORVEL4.DLL", 'its ProductVersion under 0x0809/0x04e4 is "4.94", not the installer\'s "%s"' % VERSION),
    ("a module naming another product",
     lambda d: shutil.copyfile(fixture("other_product"), os.path.join(d, "QORVEL4.DLL")),
     "QORVEL4.DLL", 'its version block has no OriginalFilename beginning with "QORVEL" under a listed '
                    'translation (found: "OtherProduct" under 0x0809/0x04e4)'),
    ("a module without a version block",
     lambda d: shutil.copyfile(ARGS.plain_dll, os.path.join(d, "QORVEL4.DLL")),
     "QORVEL4.DLL", "has no version block"),
]


class PayloadCheck(unittest.TestCase):
    def test_a_good_folder_passes_and_lists_every_file(self):
        folder = good_folder("good")
        code, out, err = run_check(folder)
        self.assertEqual(0, code, err)
        self.assertEqual("", err)
        code, out, err = run_check("--list", folder)
        self.assertEqual(0, code, err)
        lines = out.splitlines()
        self.assertEqual("module version: %s" % VERSION, lines[0])
        listed = {}
        for line in lines[2:]:
            size, digest, name = line.split(None, 2)
            listed[name] = (int(size), digest)
        expected = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            expected[name] = (len(data), hashlib.sha256(data).hexdigest())
        self.assertEqual(19, len(expected))
        self.assertEqual(expected, listed, out)

    def test_a_module_under_another_translation_passes_as_the_installer_reads_it(self):
        # Its only table is 0409/04b0; the installer logs "Version 4.950 found" for it.
        folder = good_folder("other_translation")
        shutil.copyfile(fixture("other_translation"), os.path.join(folder, "QORVEL4.DLL"))
        code, out, err = run_check(folder)
        self.assertEqual(0, code, out + err)
        self.assertEqual("", err)

    def test_files_not_shipped_are_named_in_one_warning_and_the_folder_still_passes(self):
        folder = good_folder("extra")
        write(os.path.join(folder, "QORVEL4 Readme.txt"), b"notes\r\n")
        write(os.path.join(folder, "QORVEL4 History (old).pdf"), b"%PDF-1.4\n")
        code, out, err = run_check(folder)
        self.assertEqual(0, code, out + err)
        self.assertEqual(["check-payload: %s: warning: not among the 19 files the installer carries, so left out: "
                          '"QORVEL4 History (old).pdf", "QORVEL4 Readme.txt"' % folder], err.splitlines())
        # Beside a fault the warning still comes, after the fault's lines.
        os.remove(os.path.join(folder, "Lua License.pdf"))
        code, out, err = run_check(folder)
        self.assertEqual(1, code, out + err)
        lines = err.splitlines()
        self.assertEqual(['check-payload: %s: 1 fault:' % folder, '  "Lua License.pdf": missing'], lines[:2])
        self.assertEqual(3, len(lines), err)
        self.assertIn("warning: not among the 19 files", lines[2])

    def test_each_broken_folder_fails_with_one_message_naming_its_file(self):
        for title, breaks, name, said in BROKEN:
            with self.subTest(title):
                folder = good_folder("broken")
                breaks(folder)
                code, out, err = run_check(folder)
                self.assertEqual(1, code, out + err)
                lines = err.splitlines()
                self.assertEqual("check-payload: %s: 1 fault:" % folder, lines[0], err)
                self.assertEqual(2, len(lines), err)
                self.assertTrue(lines[1].startswith('  "%s": %s' % (name, said)), err)
                if name == "Example LUA plugins.zip":
                    # unzip's whole account, up to its last word.
                    self.assertTrue(lines[1].endswith(".ZIP, period.)"), err)

    def test_a_module_whose_first_translation_names_another_product_is_read_by_its_second(self):
        # The installer reads the first listed translation whose OriginalFilename begins with
        # QORVEL; an older version under it is caught even when the 0809/04e4 block is right.
        folder = good_folder("two_translations")
        rc = os.path.join(ARGS.work, "two.rc")
        with open(rc, "w") as f:
            f.write('1 VERSIONINFO\nBEGIN\n BLOCK "StringFileInfo"\n BEGIN\n'
                    '  BLOCK "040904b0"\n  BEGIN\n   VALUE "OriginalFilename", "qorvel4.dll"\n'
                    '   VALUE "ProductVersion", "4.94"\n  END\n'
                    '  BLOCK "080904e4"\n  BEGIN\n   VALUE "OriginalFilename", "QORVEL4"\n'
                    '   VALUE "ProductVersion", "%s"\n  END\n END\n'
                    ' BLOCK "VarFileInfo"\n BEGIN\n  VALUE "Translation", 0x0409, 1200, 0x0809, 1252\n END\nEND\n'
                    % VERSION)
        res = os.path.join(ARGS.work, "two.res")
        dll = os.path.join(folder, "QORVEL4.DLL")
        src = os.path.join(HERE, "fixture_module.c")
        for command in ([ARGS.rc, "-O", "coff", rc, res],
                        [ARGS.cc, "-shared", "-s", "-static-libgcc", "-o", dll, src, res]):
            run = subprocess.run(command, capture_output=True, text=True)
            self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        code, out, err = run_check(folder)
        self.assertEqual(1, code, out + err)
        self.assertIn('  "QORVEL4.DLL": its ProductVersion under 0x0409/0x04b0 is "4.94", not the installer\'s "%s"'
                      % VERSION, err)


class Embedding(unittest.TestCase):
    """--embedded-in: the exe carries exactly the folder's files under their ids and type names."""

    def build_exe(self, folder, name, skip=None, language_of=None):
        rc = os.path.join(ARGS.work, name + ".rc")
        with open(rc, "w") as f:
            for ident, kind, target, _ in payload_fixture.check_payload.PAYLOAD:
                if target == skip:
                    continue
                sub = 0x01 if target == language_of else 0x02  # English (US) or English (UK)
                path = os.path.join(folder, target).replace("\\", "\\\\")
                f.write('LANGUAGE 0x09, 0x%02x\n%d %s "%s"\n' % (sub, ident, kind, path))
        res = os.path.join(ARGS.work, name + ".res")
        exe = os.path.join(ARGS.work, name + ".exe")
        main = os.path.join(ARGS.work, "main.c")
        with open(main, "w") as f:
            f.write("int main(void) { return 0; }\n")
        for command in ([ARGS.rc, "-O", "coff", rc, res], [ARGS.cc, "-s", "-o", exe, main, res]):
            run = subprocess.run(command, capture_output=True, text=True)
            self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        return exe

    def test_an_exe_carrying_the_folder_passes_and_each_difference_is_named(self):
        folder = good_folder("embedded")
        exe = self.build_exe(folder, "carries_all")
        code, out, err = run_check("--embedded-in", exe, folder)
        self.assertEqual(0, code, out + err)
        self.assertIn("all embedded in " + exe, out)

        cases = [
            ("a file left out", self.build_exe(folder, "leaves_one_out", skip="Lua License.pdf"),
             '"Lua License.pdf": not embedded in leaves_one_out.exe as 123 "LUADOC3" language 2057'),
            ("a file under another language", self.build_exe(folder, "other_language", language_of="QORVEL4.DLL"),
             '"QORVEL4.DLL": not embedded in other_language.exe as 105 "QORVEL4DLL" language 2057 '
             "(only under language 1033)"),
        ]
        for title, broken, said in cases:
            with self.subTest(title):
                code, out, err = run_check("--embedded-in", broken, folder)
                self.assertEqual(1, code, out + err)
                self.assertEqual(["check-payload: %s: 1 fault:" % folder, "  " + said], err.splitlines())
        with self.subTest("a file changed after the build"):
            path = os.path.join(folder, "Example LUA plugins.zip")
            payload_fixture.write_zip(path, extra="-- one more\n")
            code, out, err = run_check("--embedded-in", exe, folder)
            self.assertEqual(1, code, out + err)
            self.assertIn('  "Example LUA plugins.zip": embedded in carries_all.exe as 124 "LUAZIP1" language 2057 with other bytes '
                          "than the folder's", err)


class ConfigureGate(unittest.TestCase):
    def configure(self, name, payload):
        build = os.path.join(ARGS.work, "configure-" + name)
        shutil.rmtree(build, ignore_errors=True)
        run = subprocess.run(["cmake", "-S", ARGS.source, "-B", build, "-G", "Ninja",
                              "-DCMAKE_TOOLCHAIN_FILE=" + ARGS.toolchain, "-DQORVEL_PAYLOAD_DIR=" + payload],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr, build

    def test_a_folder_with_faults_fails_the_configure_naming_every_one(self):
        folder = good_folder("configure_broken")
        os.remove(os.path.join(folder, "Profiles in Separate Files.pdf"))
        shutil.copyfile(fixture("older"), os.path.join(folder, "QORVEL4.DLL"))
        code, out, _ = self.configure("broken", folder)
        self.assertNotEqual(0, code, out)
        self.assertIn("The payload folder QORVEL_PAYLOAD_DIR fails its check", out)
        self.assertIn('"Profiles in Separate Files.pdf": missing', out)
        self.assertIn('"QORVEL4.DLL": its ProductVersion under 0x0809/0x04e4 is "4.94"', out)

    def test_a_good_folder_is_where_the_build_takes_the_payload_from(self):
        folder = good_folder("configure_good")
        code, out, build = self.configure("good", folder)
        self.assertEqual(0, code, out)
        self.assertIn("Payload: the checked folder " + folder, out)
        with open(os.path.join(build, "payload-source-dir.txt")) as f:
            self.assertEqual(folder + "\n", f.read())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("source", "fixtures", "plain-dll", "work", "toolchain", "cc", "rc"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
