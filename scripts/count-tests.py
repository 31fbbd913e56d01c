#!/usr/bin/env python3
"""Counts what a ctest run passed and failed, a GoogleTest program by its cases.

    count-tests.py CTEST_JUNIT RESULTS_DIR

CTEST_JUNIT is what `ctest --output-junit` wrote; RESULTS_DIR holds the GoogleTest programs'
own XML results (`--gtest_output=xml:`), a file named after each test. A program runs all its
cases as one ctest test, so it counts as the cases it ran; a test without such a file counts
as one. A program that failed counts at least one failure, even when its cases all passed (a
sanitizer's report at the exit, a crash before the results were written).

Prints "PASSED FAILED CASES": the counts, and how many of them were GoogleTest cases.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree


def gtest_cases(path):
    """(passed, failed) of the cases a GoogleTest XML file records; None if there is none."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError):
        return None
    if root.tag != "testsuites":
        return None
    passed = failed = 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None:
            failed += 1
        elif case.get("status", "run") == "run" and case.get("result", "completed") == "completed":
            passed += 1
    return passed, failed


def main(junit, results):
    passed = failed = cases = 0
    for test in ElementTree.parse(junit).getroot().iter("testcase"):
        status = test.get("status")
        if status == "disabled":
            continue
        test_passed = status == "run" and test.find("failure") is None
        counted = gtest_cases(os.path.join(results, test.get("name") + ".xml"))
        if counted is None:
            passed += 1 if test_passed else 0
            failed += 0 if test_passed else 1
            continue
        case_passed, case_failed = counted
        passed += case_passed
        failed += case_failed if test_passed else max(case_failed, 1)
        cases += case_passed + case_failed
    print(passed, failed, cases)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
