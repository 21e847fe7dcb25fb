#!/usr/bin/env python3
"""Writes the sample files shipped in the program's Samples folder.

Each file is small, in its own encoding, and most hold "Find this text" on
known lines (listed below and checked by the tests). Run from the repository
root:
    python3 resources/tools/make_samples.py
"""
from pathlib import Path

SAMPLES = [
    # name, encoding, mark, line end, lines
    ("ansi-windows-1252.txt", "cp1252", b"", "\r\n", [
        "Tessaly sample: a Western text file in Windows-1252 (ANSI).",
        "Café crème for 3 € – a naïve façade, ½ price.",
        "Find this text",
        "The end.",
    ]),
    ("utf8-with-mark.txt", "utf-8", b"\xef\xbb\xbf", "\n", [
        "Tessaly sample: UTF-8 with a byte-order mark.",
        "Grüße aus Köln, Ελληνικά, 日本語のテキスト.",
        "Here you can Find this text in the middle of a line.",
        "",
        "FIND THIS TEXT in capitals: found unless \"Match case\" is ticked.",
    ]),
    ("utf8-without-mark.txt", "utf-8", b"", "\r\n", [
        "Tessaly sample: UTF-8 without a byte-order mark.",
        "Ångström, Øresund, Żółć, Čeština.",
        "Nothing to find on this line.",
        "Find this text",
    ]),
    ("utf16-little-endian.txt", "utf-16-le", b"\xff\xfe", "\r\n", [
        "Tessaly sample: UTF-16, little-endian, with a mark.",
        "Find this text",
        "Русский текст и ещё немного.",
        "…and Find this text once more.",
    ]),
    ("utf16-big-endian.txt", "utf-16-be", b"\xfe\xff", "\r\n", [
        "Tessaly sample: UTF-16, big-endian, with a mark.",
        "Ελληνικά γράμματα.",
        "Find this text",
    ]),
    ("no-match.txt", "ascii", b"", "\n", [
        "Tessaly sample: this file does not hold the sample phrase.",
        "Find this, text? Not quite.",
    ]),
]


def main():
    folder = Path("resources/Samples")
    folder.mkdir(parents=True, exist_ok=True)
    for name, encoding, mark, end, lines in SAMPLES:
        text = end.join(lines) + end
        (folder / name).write_bytes(mark + text.encode(encoding))


if __name__ == "__main__":
    main()
