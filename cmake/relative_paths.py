#!/usr/bin/env python3
"""The compiler and linker launcher of the Windows build: runs COMMAND with every path under one
of the ROOTs (the source and the build folder) written relative to the working folder.

clang records its whole command line in the CodeView debug information and lld its own in the
PDB, both as given: with relative names the objects, the programs and their PDBs are the same
from any two folders that hold the tree and its build folder at the same place of each other.
Response files (@FILE) are read and their paths rewritten the same way, in arguments of their
own. Macro definitions (-D) are left as they are.
    relative_paths.py ROOT... -- COMMAND ARGUMENTS...
"""
import os
import re
import shlex
import sys


def rewriter(roots):
    """A function that writes a text's paths under the roots relative to the working folder."""
    roots = sorted((os.path.abspath(r) for r in roots), key=len, reverse=True)
    pattern = re.compile("|".join(re.escape(r) for r in roots) + r"(?=/|$|\")")
    here = os.getcwd()
    return lambda text: pattern.sub(lambda m: os.path.relpath(m.group(), here), text)


def expanded(arguments):
    """The arguments with each response file's contents in its place."""
    out = []
    for a in arguments:
        if a.startswith("@") and os.path.isfile(a[1:]):
            with open(a[1:], encoding="utf-8") as f:
                out += shlex.split(f.read())
        else:
            out.append(a)
    return out


def main(arguments):
    if "--" not in arguments:
        sys.exit("relative_paths.py: no -- COMMAND")
    split = arguments.index("--")
    relative = rewriter(arguments[:split])
    command = expanded(arguments[split + 1:])
    # Macro definitions stay as they are: a test's path to the build tree is its own.
    command = command[:1] + [a if a.startswith("-D") else relative(a) for a in command[1:]]
    os.execvp(command[0], command)


if __name__ == "__main__":
    main(sys.argv[1:])
