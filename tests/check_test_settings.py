#!/usr/bin/env python3
"""The tests' own settings survive their discovery: the long real-window run is
labelled long (so that -LE long leaves it out), runs alone and has its time-out,
and every GoogleTest case with the dummy video driver has the dummy audio driver
too. Usage: check_test_settings.py CTEST BUILD"""
import json
import subprocess
import sys


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                             capture_output=True, text=True, check=True).stdout
    tests = {t["name"]: {p["name"]: p["value"] for p in t.get("properties", [])}
             for t in json.loads(listing)["tests"]}
    faults = []

    long_run = tests.get("RealWindow.LongNormalRunEndsWithExitCodeOne")
    if long_run is None:
        faults.append("RealWindow.LongNormalRunEndsWithExitCodeOne is not listed")
    else:
        if sorted(long_run.get("LABELS", [])) != ["long", "xvfb"]:
            faults.append(f"the long run's labels are {long_run.get('LABELS')}, not long and xvfb")
        if long_run.get("RUN_SERIAL") is not True:
            faults.append("the long run does not run alone (RUN_SERIAL)")
        if long_run.get("TIMEOUT") != 400:
            faults.append(f"the long run's time-out is {long_run.get('TIMEOUT')}, not 400 s")

    for name, properties in sorted(tests.items()):
        environment = properties.get("ENVIRONMENT", [])
        if "SDL_VIDEODRIVER=dummy" in environment and "SDL_AUDIODRIVER=dummy" not in environment:
            faults.append(f"{name}: ENVIRONMENT {environment} lacks SDL_AUDIODRIVER=dummy")

    for fault in faults[:20]:
        print(f"check_test_settings: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"check_test_settings: {len(tests)} tests, settings as given")
    return 0


if __name__ == "__main__":
    sys.exit(main())
