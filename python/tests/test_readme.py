"""The README's example of the Python module runs as written and prints what
it says: each print's output is the comment lines after it."""

import os
import re
import subprocess
import sys

import pytest

pytest.importorskip("astropy")

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
README = os.environ.get("VESK_README", os.path.join(ROOT, "README.md"))


def section_code():
    with open(README, encoding="utf-8") as readme:
        text = readme.read()
    section = text.split("\n## From Python\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def printed(code):
    """What the code says it prints: the comment lines after each print."""
    lines = code.splitlines()
    said = []
    for i, line in enumerate(lines):
        if line.startswith("# ") and i > 0 and (lines[i - 1].startswith("# ") or
                                                "print(" in lines[i - 1]):
            said.append(line[2:])
    return "\n".join(said) + "\n"


def test_the_readme_example_runs_as_written():
    blocks = section_code()
    assert blocks
    for code in blocks:
        done = subprocess.run([sys.executable, "-c", code], cwd=os.path.dirname(README),
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        got = "\n".join(line.rstrip() for line in done.stdout.splitlines()) + "\n"
        assert got == printed(code)
