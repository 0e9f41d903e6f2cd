#!/usr/bin/env python3
"""The tests zip's folder, made at the package step from the Windows build tree: the test
programs that ctest runs under the emulator, the files that they name and the DATA files and
folders that the programs find from where they run (testing_support::BuildPath), each at its
place relative to the build tree, with run-tests.cmd and tests.txt, its list of the tests.

The list is ctest's own registry (ctest --show-only=json-v1), so it holds what ctest runs: one
line a test, NAME|VARIABLES|PROGRAM|ARGUMENTS, with the test's environment as NAME=VALUE
separated by ';' ('-' for none), the program relative to the folder, and its arguments (maybe
none), each quoted for cmd.exe, where a file of the build tree is written @ROOT@\\PATH. The
double quotes of a name (GoogleTest's names of parameters) are written as single ones, which
cmd.exe takes inside a text. Left out: the tests that run a script of the build machine rather
than a program of the tree, and those whose case is the locale of the Wine process (they set
LANG or LC_ALL). Variables of Wine are dropped.
    tests_zip.py EMULATOR BUILD_DIR DESTINATION RUN_TESTS_CMD DATA...
"""
import json
import os
import shutil
import subprocess
import sys


def build_relative(text, build):
    """The path under the build tree that TEXT names (as itself or as Wine's Z: form), or None."""
    for prefix in (build + "/", "Z:" + build + "/"):
        if text.startswith(prefix):
            return text[len(prefix):]
    return None


def left_out(test, emulator):
    """Why TEST stays out of the zip, or None."""
    command = test.get("command") or []
    if len(command) < 2 or command[0] != emulator:
        return "a script of the build machine"
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            if any(v.split("=", 1)[0] in ("LANG", "LC_ALL") for v in prop["value"]):
                return "a case of the Wine locale"
    return None


def main(emulator, build, destination, run_tests, data):
    build = os.path.abspath(build)
    registry = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                                         stdout=subprocess.PIPE).stdout)
    files = set(os.path.relpath(os.path.abspath(d), build) for d in data)
    lines = []
    for test in registry["tests"]:
        if left_out(test, emulator):
            continue
        command = test["command"]
        program = build_relative(command[1], build)
        if program is None:
            sys.exit("%s: its program %s is not in the build tree" % (test["name"], command[1]))
        files.add(program)
        arguments = []
        for argument in command[2:]:
            if '"' in argument:
                sys.exit("%s: a double quote in its arguments" % test["name"])
            inside = build_relative(argument, build)
            if inside is not None:
                files.add(inside)
                argument = "@ROOT@\\" + inside.replace("/", "\\")
            arguments.append('"%s"' % argument)
        variables = []
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                variables += [v for v in prop["value"] if not v.startswith("WINE")]
        fields = [test["name"].replace('"', "'"), ";".join(variables) or "-",
                  program.replace("/", "\\"), " ".join(arguments)]
        if any(c in "".join(fields) for c in '|%!^&<>') or '"' in "".join(fields[:3]):
            sys.exit("%s: a character that cmd.exe takes as its own" % test["name"])
        lines.append("|".join(fields))

    # A program's PDB goes with it, for a debugger on the Windows machine.
    for name in sorted(files):
        stem, extension = os.path.splitext(name)
        if extension in (".exe", ".dll") and os.path.exists(os.path.join(build, stem + ".pdb")):
            files.add(stem + ".pdb")
    for name in sorted(files):
        source = os.path.join(build, name)
        target = os.path.join(destination, name)
        if os.path.isdir(source):
            shutil.copytree(source, target, dirs_exist_ok=True)
        else:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(source, target)
    # cmd.exe reads its scripts and for /f its files with Windows line ends.
    with open(os.path.join(destination, "tests.txt"), "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")
    with open(run_tests) as script, \
            open(os.path.join(destination, "run-tests.cmd"), "w", newline="\r\n") as out:
        out.write(script.read())


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
