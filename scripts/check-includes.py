#!/usr/bin/env python3
"""Checks that the libraries include each other downward only.

    framework/core <- framework/model <- dsp/processing <- dsp/filters <- dsp/circuits
        <- dsp/amps, dsp/cabinet, dsp/effects (siblings: none includes another)
        <- plugin/processor <- plugin/presets <- plugin/controls <- plugin/views <- plugin/editor
        <- formats

Every `#include "..."` line of the source folders framework/, dsp/, plugin/ and formats/ is read;
an include of a file in a higher library, or in a sibling, is reported with its file and line.
Includes that name no library folder (system and JUCE headers) are not judged.

In plugin/ the processor knows neither the presets nor the editor (the editor reads what the
processor counts on its own timer), the presets library shows no dialog and knows no window, the
widgets and services (plugin/controls) know no page, and the window (plugin/editor) holds the
pages (plugin/views). No page knows the window: the footers reach its view mode through the page
switcher it hands them.

    check-includes.py [root]     checks the tree at root (default: the repository)
    check-includes.py --self-test
                                 plants good and bad includes in a scratch tree and checks that
                                 exactly the bad ones are reported

Exit status 0 when every include points downward, 1 otherwise.
"""

import os
import re
import sys
import tempfile

# (folder, rank): a file may include its own folder's files and any folder of a lower rank.
LIBRARIES = [
    ("framework/core", 0),
    ("framework/model", 1),
    ("dsp/processing", 2),
    ("dsp/filters", 3),
    ("dsp/circuits", 4),
    ("dsp/amps", 5),
    ("dsp/cabinet", 5),
    ("dsp/effects", 5),
    ("plugin/processor", 6),
    ("plugin/presets", 7),
    ("plugin/controls", 8),
    ("plugin/views", 9),
    ("plugin/editor", 10),
    ("formats", 11),
]

SOURCE_ROOTS = ("framework", "dsp", "plugin", "formats")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".mm", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def library_of(path):
    """The (folder, rank) whose folder holds path (relative, '/'-separated), or None."""
    best = None
    for folder, rank in LIBRARIES:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, rank)
    return best


def resolve(root, including, target):
    """The repository-relative path an include names: from the root, or beside the including file."""
    if library_of(target) is not None:
        return target
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    return None


def check(root):
    """Returns the list of violations as text lines."""
    problems = []

    for top in SOURCE_ROOTS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue

                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                own = library_of(path)
                if own is None:
                    continue

                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue

                        target = resolve(root, path, match.group(1))
                        other = library_of(target) if target else None
                        if other is None or other[0] == own[0]:
                            continue

                        if other[1] >= own[1]:
                            kind = "a sibling" if other[1] == own[1] else "a higher library"
                            problems.append(f"{path}:{number}: includes {match.group(1)}, in {kind} ({other[0]} is not below {own[0]})")

    return problems


def self_test():
    """Plants includes in a scratch tree: the good ones must pass, each bad one must be reported."""
    good = {
        "framework/model/A.h": '#include "framework/core/B.h"\n#include <vector>\n#include "framework/model/C.h"\n',
        "framework/core/juce/Edge.cpp": '#include "framework/core/B.h"\n#include "juce_core/juce_core.h"\n',
        "dsp/amps/Amp.cpp": '#include "dsp/circuits/Triode.h"\n#include "dsp/filters/F.h"\n#include "Local.h"\n',
        "dsp/amps/Local.h": "",
        "dsp/amps/Model/Model.cpp": '#include "dsp/amps/Local.h"\n#include "dsp/amps/Model/Model.h"\n',
        "dsp/amps/Model/Model.h": "",
        "plugin/editor/E.cpp": '#include "plugin/processor/P.h"\n#include "dsp/cabinet/Cab.h"\n',
        "formats/F.cpp": '#include "plugin/processor/P.h"\n',
        "plugin/presets/L.cpp": '#include "plugin/processor/P.h"\n',
        "plugin/controls/K.cpp": '#include "plugin/presets/L.h"\n#include "plugin/processor/P.h"\n',
        "plugin/views/V.cpp": '#include "plugin/presets/L.h"\n#include "plugin/controls/K.h"\n',
        "plugin/editor/W.cpp": '#include "plugin/views/V.h"\n#include "plugin/controls/K.h"\n#include "plugin/presets/L.h"\n#include "plugin/processor/P.h"\n',
    }
    bad = {
        "framework/core/Bad.cpp": '#include "dsp/processing/CurveMaps.h"\n',
        "framework/core/Bad2.h": '#include "framework/model/ParameterRange.h"\n',
        "dsp/filters/Bad.h": '  #  include "dsp/circuits/Triode.h"\n',
        "dsp/cabinet/Bad.cpp": '#include "dsp/effects/Delay.h"\n',
        "dsp/effects/Bad.cpp": '#include "../amps/Amp.h"\n',
        "dsp/amps/Model/Bad.cpp": '#include "dsp/cabinet/Cab.h"\n',
        "dsp/circuits/Bad.cpp": '#include "plugin/processor/P.h"\n',
        "plugin/processor/Bad.cpp": '#include "formats/F.h"\n',
        "plugin/processor/Bad2.cpp": '#include "plugin/editor/W.h"\n',
        "plugin/processor/Bad3.h": '#include "plugin/presets/L.h"\n',
        "plugin/processor/Bad4.cpp": '#include "plugin/views/V.h"\n',
        "plugin/presets/Bad.cpp": '#include "plugin/editor/W.h"\n',
        "plugin/presets/Bad2.h": '#include "plugin/views/V.h"\n',
        "plugin/presets/Bad3.cpp": '#include "plugin/controls/K.h"\n',
        "plugin/controls/Bad.h": '#include "plugin/views/V.h"\n',
        "plugin/controls/Bad2.cpp": '#include "plugin/editor/W.h"\n',
        "plugin/views/Bad.cpp": '#include "plugin/editor/W.h"\n',
        "plugin/views/Bad2.h": '#include "../editor/W.h"\n',
    }
    targets = ["framework/core/B.h", "framework/model/C.h", "dsp/circuits/Triode.h", "dsp/filters/F.h",
               "plugin/processor/P.h", "dsp/cabinet/Cab.h", "dsp/amps/Amp.h", "formats/F.h",
               "dsp/processing/CurveMaps.h", "framework/model/ParameterRange.h", "dsp/effects/Delay.h",
               "plugin/presets/L.h", "plugin/controls/K.h", "plugin/views/V.h", "plugin/editor/W.h"]

    failures = []

    with tempfile.TemporaryDirectory() as scratch:
        def write(files):
            for path, text in files.items():
                full = os.path.join(scratch, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as out:
                    out.write(text)

        write({path: "" for path in targets})
        write(good)

        found = check(scratch)
        if found:
            failures.append("downward includes were reported: " + "; ".join(found))

        for path, text in bad.items():
            write({path: text})
            found = check(scratch)
            if len(found) != 1 or not found[0].startswith(path + ":1:"):
                failures.append(f"{path}: expected one report, got {found}")
            os.remove(os.path.join(scratch, path))

    for failure in failures:
        print("self-test: " + failure, file=sys.stderr)

    print("self-test: " + ("failed" if failures else f"passed ({len(bad)} planted includes caught)"))
    return 1 if failures else 0


def main(arguments):
    if arguments[:1] == ["--self-test"]:
        return self_test()

    root = os.path.abspath(arguments[0] if arguments else os.path.join(os.path.dirname(__file__), ".."))
    problems = check(root)

    for problem in problems:
        print(problem, file=sys.stderr)

    if problems:
        print(f"{len(problems)} include(s) against the library order", file=sys.stderr)
        return 1

    print("includes: every library includes only those below it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
