# SPDX-License-Identifier: MIT
"""What a CTest run did, from its JUnit file (ctest --output-junit FILE):
how many tests passed of those run, then a line for each reason tests were
skipped (the test's own words: "skipped: ..." of the shell and Python
tests, GoogleTest's message after "Skipped"), then the cases that Python
tests skipped inside a test that passed, and the tests that failed.

    python3 scripts/ctest_summary.py build/ctest.xml
"""

import collections
import re
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(output, fallback):
    """The reason a skipped test gives in its output."""
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.startswith("skipped: "):
            return line[len("skipped: "):].strip()
        if line.endswith(": Skipped") and number + 1 < len(lines) and lines[number + 1].strip():
            return lines[number + 1].strip()
    return fallback or "no reason given"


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
    line = f"{passed} of {run} tests passed"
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
    main(sys.argv[1])
