#!/usr/bin/python3
# Makes a good payload folder for tests: the fixture module, loadable DLLs, one-page PDFs and a ZIP.
"""Usage: payload_fixture.py FIXTURES_DIR OUT_DIR

FIXTURES_DIR holds the built fixture_module_*.dll; OUT_DIR receives the nineteen payload files.
"""
import importlib.machinery
import importlib.util
import os
import shutil
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def load_check_payload():
    """tools/check-payload as a module (its file name has no .py), for its table of payload files."""
    path = os.path.join(HERE, "..", "..", "tools", "check-payload")
    loader = importlib.machinery.SourceFileLoader("check_payload", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("check_payload", loader))
    loader.exec_module(module)
    return module


check_payload = load_check_payload()


def pdf_bytes(title):
    """A valid one-page PDF showing `title`, with a correct cross-reference table."""
    text = title.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    stream = ("BT /F1 18 Tf 72 720 Td (%s) Tj ET\n" % text).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"endstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def write_zip(path, extra=""):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, body in (("display_vals.lua", "-- shows a value\nipc.display(\"QORVEL4\")\n"),
                           ("toggle.lua", "-- toggles a switch\nipc.control(66587, 0)\n" + extra)):
            info = zipfile.ZipInfo(name, date_time=(2016, 5, 2, 4, 9, 4))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, body)


def make_good_folder(fixtures, folder):
    os.makedirs(folder, exist_ok=True)
    for _, _, name, kind in check_payload.PAYLOAD:
        path = os.path.join(folder, name)
        if kind in ("module", "dll"):
            shutil.copyfile(os.path.join(fixtures, "fixture_module_good.dll"), path)
        elif kind == "pdf":
            with open(path, "wb") as f:
                f.write(pdf_bytes(name[:-4]))
        else:
            write_zip(path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    make_good_folder(sys.argv[1], sys.argv[2])
