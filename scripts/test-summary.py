#!/usr/bin/env python3
"""Prints one line that sums up a test run from the JUnit file ctest wrote (--output-junit):

    scripts/test-summary.py TITLE JUNIT_FILE

"TITLE: N tests, P passed, F failed, S skipped (NAME, NAME: why; ...)", then the failed
tests' names. A skipped test's reason is what it said about it: the "SKIPPED: ..." line a script
prints, the message after GoogleTest's "Skipped", or else ctest's own note on it.
Exits 0; the run's status is ctest's.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(case):
    output = case.findtext("system-out") or ""
    said = re.findall(r"^SKIPPED: (.+)$", output, re.MULTILINE)
    if said:
        return said[-1].strip()
    # GoogleTest: "file:line: Skipped", the message on the lines after it.
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped"):
            message = next((later.strip() for later in lines[number + 1:] if later.strip()), "")
            if message and not message.startswith("["):
                return message
    skipped = case.find("skipped")
    note = skipped.get("message", "") if skipped is not None else ""
    return note or case.get("status", "") or "no reason given"


def summary(title, cases):
    passed, failed, skipped = [], [], {}
    for case in cases:
        name = case.get("name", "?")
        if case.find("failure") is not None or case.get("status") == "fail":
            failed.append(name)
        elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            skipped.setdefault(skip_reason(case), []).append(name)
        else:
            passed.append(name)
    line = (f"{title}: {len(cases)} tests, {len(passed)} passed, {len(failed)} failed, "
            f"{sum(map(len, skipped.values()))} skipped")
    if skipped:
        # Tests skipped for one reason share it: "a, b: why".
        line += " (" + "; ".join(f"{', '.join(names)}: {reason}" for reason, names in skipped.items()) + ")"
    return [line] + [f"  failed: {name}" for name in failed]


def main():
    if len(sys.argv) != 3:
        print("usage: test-summary.py TITLE JUNIT_FILE", file=sys.stderr)
        return 2
    title, path = sys.argv[1:]
    try:
        cases = ElementTree.parse(path).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"{title}: no test results ({error})")
        return 0
    print("\n".join(summary(title, list(cases))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
