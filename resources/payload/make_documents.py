#!/usr/bin/env python3
"""Makes the documents the installer carries: one-page PDFs that show their own title, and the ZIP of
example Lua plug-ins. Standard library only; the same inputs always give the same bytes."""
import argparse
import os
import zipfile

# The moment every file of the payload carries, also inside the archive (DOS times have 2 s steps).
ARCHIVE_TIME = (2016, 5, 2, 4, 9, 4)


def pdf_text(text):
    """A PDF literal string: backslash and parentheses escaped, Latin-1 only."""
    escaped = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return "(" + escaped + ")"


def one_page_pdf(title, subtitle):
    """A PDF 1.4 file of one A4 page with two lines of Helvetica, cross-reference offsets exact."""
    content = ("BT /F1 24 Tf 72 760 Td " + pdf_text(title) + " Tj ET\n"
               "BT /F1 12 Tf 72 730 Td " + pdf_text(subtitle) + " Tj ET\n").encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        b"/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"endstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += str(number).encode() + b" 0 obj\n" + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 " + str(len(objects) + 1).encode() + b"\n"
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size " + str(len(objects) + 1).encode() + b" /Root 1 0 R >>\n"
    out += b"startxref\n" + str(xref).encode() + b"\n%%EOF\n"
    return bytes(out)


def write_if_changed(path, data):
    """Leaves an unchanged file alone, so that its time does not make the build redo its users."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def example_zip(path, inputs):
    """A ZIP of the inputs under their own names, in name order, with fixed times and modes."""
    temporary = path + ".tmp"
    with zipfile.ZipFile(temporary, "w") as archive:
        for source in sorted(inputs, key=os.path.basename):
            info = zipfile.ZipInfo(os.path.basename(source), date_time=ARCHIVE_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            info.external_attr = 0x20  # the archive attribute, as Windows tools write it
            with open(source, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    with open(temporary, "rb") as f:
        data = f.read()
    os.remove(temporary)
    write_if_changed(path, data)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True, help="folder that receives the files")
    parser.add_argument("--version", required=True, help="the module's version text")
    parser.add_argument("--zip", required=True, help="file name of the example archive")
    parser.add_argument("--zip-input", action="append", default=[], help="a file for the archive")
    parser.add_argument("documents", nargs="+", help="file names of the PDF documents")
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    for name in args.documents:
        title = os.path.splitext(name)[0]
        data = one_page_pdf(title, "QORVEL4 version " + args.version + " for FSX, FSX-SE and Prepar3D")
        write_if_changed(os.path.join(args.out, name), data)
    example_zip(os.path.join(args.out, args.zip), args.zip_input)


if __name__ == "__main__":
    main()
