#!/usr/bin/env python3
"""The compiler launcher of the Windows build for the sources whose texts are the library's own,
in code page 936 (GBK), as the Windows original has them.

clang takes no execution character set but UTF-8: the source is preprocessed, the ordinary
narrow string and character literals of the result (no prefix, or R) are converted from UTF-8
to code page 936, and the result is compiled. Literals with a prefix (u8, u, U, L) stay as they
are, as with GCC's -fexec-charset. The line markers of the preprocessed text keep the debug
information on the original files and lines.
    code_page_936.py COMPILER ARGUMENTS... -o OBJECT -c SOURCE
"""
import os
import re
import subprocess
import sys

PREFIXES = {"": False, "R": True, "u8": None, "u": None, "U": None, "L": None,
            "u8R": None, "uR": None, "UR": None, "LR": None}
IDENTIFIER = re.compile(rb"[A-Za-z0-9_]*$")


def convert(text, raw):
    """The literal's body in code page 936; a second byte 0x5C of a character is escaped, where
    it would begin an escape sequence."""
    out = bytearray()
    for char in text.decode("utf-8"):
        if ord(char) < 0x80:
            out += char.encode("ascii")
        else:
            encoded = char.encode("gbk")
            out += encoded if raw else encoded.replace(b"\\", b"\\\\")
    return bytes(out)


def literal_end(data, start, quote):
    """The index after the closing quote of the literal whose body begins at start."""
    i = start
    while data[i] != quote:
        if data[i] == ord("\\"):
            i += 1
        i += 1
    return i + 1


def convert_text(data):
    """The preprocessed text with its ordinary literals in code page 936. Directives (line
    markers, pragmas) stay as they are: their texts name files."""
    out = bytearray()
    i = 0
    line_start = True
    while i < len(data):
        c = data[i]
        if line_start and c == ord("#"):
            end = data.find(b"\n", i)
            end = len(data) if end < 0 else end
            out += data[i:end]
            i = end
            continue
        if c == ord("\n"):
            line_start = True
        elif c not in b" \t":
            line_start = False
        if c not in b"\"'":
            out.append(c)
            i += 1
            continue
        word = IDENTIFIER.search(bytes(out[-8:])).group().decode("ascii")
        if word not in PREFIXES:  # a digit separator, or a suffix
            out.append(c)
            i += 1
            continue
        raw = PREFIXES[word]
        if word.endswith("R") and c == ord('"'):
            open_paren = data.index(b"(", i)
            closing = b")" + data[i + 1:open_paren] + b'"'
            end = data.index(closing, open_paren) + len(closing)
            body = data[open_paren + 1:end - len(closing)]
            head, tail = data[i:open_paren + 1], closing
        else:
            end = literal_end(data, i + 1, c)
            body = data[i + 1:end - 1]
            head, tail = data[i:i + 1], data[end - 1:end]
        out += head + (body if raw is None else convert(body, raw)) + tail
        i = end
    return bytes(out)


def main(arguments):
    preprocess, compile_, obj, source = [], [], None, None
    i = 0
    while i < len(arguments):
        a = arguments[i]
        if a == "-o":
            obj = arguments[i + 1]
            preprocess += ["-o", obj + ".utf8.i"]
            compile_ += ["-o", obj]
            i += 2
        elif a == "-c":
            source = arguments[i + 1]
            preprocess += ["-E", source]
            i += 2
        elif a in ("-MD", "-MMD"):
            preprocess.append(a)
            i += 1
        elif a in ("-MT", "-MF", "-MQ"):
            preprocess += arguments[i:i + 2]
            i += 2
        else:
            preprocess.append(a)
            compile_.append(a)
            i += 1
    if obj is None or source is None:
        sys.exit("code_page_936.py: no -o OBJECT -c SOURCE")
    utf8, gbk = obj + ".utf8.i", obj + ".936.i"
    try:
        if subprocess.call(preprocess) != 0:
            return 1
        with open(utf8, "rb") as f:
            data = f.read()
        try:
            converted = convert_text(data)
        except UnicodeError as error:
            sys.stderr.write(f"{source}: a text that code page 936 cannot hold: {error}\n")
            return 1
        with open(gbk, "wb") as f:
            f.write(converted)
        language = "cpp-output" if source.endswith(".c") else "c++-cpp-output"
        return subprocess.call(compile_ + ["-Wno-invalid-source-encoding",
                                           "-Wno-unused-command-line-argument",
                                           "-x", language, "-c", gbk])
    finally:
        for path in (utf8, gbk):
            if os.path.exists(path):
                os.remove(path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
