#!/usr/bin/env python3
"""clang-tidy over the project's files in build-tidy's compile commands, one at a time per core.

Each compile command is analysed on its own: given a file, clang-tidy runs every command the
database holds for it, so a file that several targets compile (a test support unit is in up to
ten) would be analysed once per command for each of them. Commands whose input is the same are
analysed once.

A command is skipped when a run on this machine passed it with exactly the same input: its
source preprocessed with its comments and line markers (every header it includes, so a changed
header is seen, and every NOLINT where it stands), its compile command without its object file
and its macros and include folders (whose effect is in the preprocessed text), .clang-tidy and
clang-tidy's version, with the clone's own path taken out so that a fresh clone hits what an
earlier one passed. Only passes are kept; a file with findings is analysed again every run. The
cache is a folder of empty files named by that hash:
${VONDALIX_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vondalix-tidy}.

Usage: .ci/tidy_cached.py BUILD_DIR LOG  (exit 1 on any finding; the findings are in LOG)
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

TIDY = "clang-tidy-14"


def arguments(entry):
    """The compile command's arguments, without its object file and -c."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c" or arg.startswith("-o"):
            continue
        out.append(arg)
    return out


def preprocessed(entry):
    """The translation unit as the compiler sees it, or None when it cannot be made."""
    out = arguments(entry)
    # Comments kept (a NOLINT is one) and line markers kept (NOLINTNEXTLINE counts lines).
    done = subprocess.run(out + ["-E", "-C"], cwd=entry["directory"], capture_output=True)
    return done.stdout if done.returncode == 0 else None


def main():
    build, log = sys.argv[1], sys.argv[2]
    source = os.getcwd()
    cache = os.environ.get("VONDALIX_TIDY_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "vondalix-tidy")
    os.makedirs(cache, exist_ok=True)
    version = subprocess.run([TIDY, "--version"], capture_output=True).stdout
    with open(".clang-tidy", "rb") as config:
        settings = config.read()
    with open(os.path.join(build, "compile_commands.json")) as commands:
        entries = json.load(commands)
    mine = re.compile(re.escape(source) + "/(src|tests|bench)/")
    entries = [e for e in entries if mine.match(os.path.join(e["directory"], e["file"]))]
    here = source.encode()

    def key(entry):
        text = preprocessed(entry)
        if text is None:
            return None
        flags = [arg for arg in arguments(entry) if not arg.startswith(("-D", "-I"))]
        digest = hashlib.sha256()
        for part in (version, settings, " ".join(flags).encode(), entry["file"].encode(), text):
            digest.update(part.replace(here, b"@SOURCE@"))
            digest.update(b"\0")
        return digest.hexdigest()

    def analyse(entry, stamp, scratch):
        # A database of this one command, so that clang-tidy runs this command alone.
        folder = tempfile.mkdtemp(dir=scratch)
        with open(os.path.join(folder, "compile_commands.json"), "w") as database:
            json.dump([entry], database)
        done = subprocess.run([TIDY, "-p", folder, "--quiet", entry["file"]], capture_output=True)
        passed = done.returncode == 0
        if passed and stamp:
            open(os.path.join(cache, stamp), "wb").close()
        return entry["file"], passed, done.stdout + done.stderr

    workers = max(1, len(os.sched_getaffinity(0)))
    failed = []
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        stamps = list(pool.map(key, entries))
    # Each input once: the first of the commands that share it, and every command whose
    # preprocessing failed (clang-tidy then says why).
    todo = []
    seen = set()
    for entry, stamp in zip(entries, stamps):
        if stamp and (stamp in seen or os.path.exists(os.path.join(cache, stamp))):
            continue
        if stamp:
            seen.add(stamp)
        todo.append((entry, stamp))
    with open(log, "wb") as out, tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(workers) as pool:
        runs = [pool.submit(analyse, entry, stamp, scratch) for entry, stamp in todo]
        for run in runs:
            name, passed, output = run.result()
            out.write(output)
            if not passed:
                failed.append(name)
    print(f"clang-tidy: {len(entries)} compile commands, {len(todo)} analysed (the others "
          f"unchanged since a passing run, or the same input as one analysed), "
          f"{len(failed)} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
