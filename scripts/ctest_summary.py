# SPDX-License-Identifier: MIT
"""What a CTest run did, from its JUnit file (ctest --output-junit FILE):
how many tests passed of all the tests (those skipped counted in the
total), then a line for each reason tests were skipped (the test's own
words: "skipped: ..." of the shell and Python tests, GoogleTest's message
after "Skipped"), then the cases that Python tests skipped inside a test
that passed, and the tests that failed.

    python3 scripts/ctest_summary.py build/ctest.xml

With --failures and the build folder, each failed test instead, with its
own assertions from its output, and the command that runs them again:

    python3 scripts/ctest_summary.py --failures build/ctest.xml build
"""

import collections
import re
import shlex
import sys
import xml.etree.ElementTree as ElementTree

# The most lines shown of one failed test's assertions, and of one line.
MOST_LINES = 12
MOST_WIDTH = 200


def skip_reason(output, fallback):
    """The reason a skipped test gives in its output."""
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.startswith("skipped: "):
            return line[len("skipped: "):].strip()
        if line.endswith(": Skipped") and number + 1 < len(lines) and lines[number + 1].strip():
            return lines[number + 1].strip()
    return fallback or "no reason given"


def assertions(output):
    """The lines of a failed test's output that say what failed: a shell
    test's "FAIL: ...", a Python test's "FAIL:"/"ERROR:" heading with the
    line of the test and the exception, a GoogleTest failure with the lines
    that follow it up to the next blank one."""
    lines = output.splitlines()
    picked = []
    follow = False
    for number, line in enumerate(lines):
        text = line.strip()
        if follow:
            if not text or text.startswith("[  "):
                follow = False
            else:
                picked.append(line)
            continue
        if re.search(r": Failure$", text):
            picked.append(line)
            follow = True
        elif text.startswith(("FAIL:", "ERROR:", "FAIL ")):
            picked.append(line)
        elif re.match(r"^[A-Za-z_.]*(Error|Exception|Expired)\b", text):
            # The test's line, a traceback's last "File ..." just before.
            places = [earlier for earlier in lines[max(0, number - 3):number] if earlier.strip().startswith("File ")]
            picked.extend(places[-1:])
            picked.append(line)
    shown = [line if len(line) <= MOST_WIDTH else line[:MOST_WIDTH] + " ..." for line in picked[:MOST_LINES]]
    if len(picked) > MOST_LINES:
        shown.append(f"... {len(picked) - MOST_LINES} lines more")
    return shown or ["(no assertion found in its output)"]


def failures(path, folder):
    """Each failed test with its assertions, and the command that runs the
    failed tests again."""
    failed = []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.find("failure") is not None or case.get("status") == "fail":
            failed.append(case.get("name"))
            print(f"{case.get('name')}:")
            for line in assertions(case.findtext("system-out") or ""):
                print(f"  {line}")
    if failed:
        pattern = "^(" + "|".join(re.escape(name) for name in failed) + ")$"
        print(f"run them again: ctest --test-dir {shlex.quote(folder)} --output-on-failure -R {shlex.quote(pattern)}")


def main(path):
    cases = ElementTree.parse(path).getroot().iter("testcase")
    run = passed = 0
    failed = []
    reasons = collections.Counter()
    inner = {}
    for case in cases:
        name = case.get("name")
        output = case.findtext("system-out") or ""
        skipped = case.find("skipped")
        if skipped is not None or case.get("status") in ("notrun", "disabled"):
            reasons[skip_reason(output, skipped.get("message") if skipped is not None else "")] += 1
            continue
        run += 1
        if case.find("failure") is not None or case.get("status") == "fail":
            failed.append(name)
            continue
        passed += 1
        found = re.search(r"^OK \(.*skipped=(\d+)", output, re.MULTILINE)
        if found:
            # By the script's name: its cases are CTest tests of their own.
            script = name.split(".")[0]
            inner[script] = inner.get(script, 0) + int(found.group(1))
    skipped_count = sum(reasons.values())
    line = f"{passed} of {run + skipped_count} tests passed"
    if skipped_count:
        line += f", {skipped_count} skipped"
    print(line)
    for reason, count in reasons.most_common():
        print(f"{count} skipped: {reason}")
    if inner:
        listed = ", ".join(f"{name} {count}" for name, count in sorted(inner.items()))
        count = sum(inner.values())
        print(f"{count} case{'' if count == 1 else 's'} skipped inside tests that passed: {listed}")
    if failed:
        print(f"{len(failed)} failed: {' '.join(failed)}")


if __name__ == "__main__":
    if sys.argv[1] == "--failures":
        failures(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1])
