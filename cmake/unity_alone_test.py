#!/usr/bin/env python3
"""Which sources cmake/unity_alone.py keeps out of a batch, on small files made for it:
each case is a target of two sources, and whether the second must compile alone."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

CASES = [
    # (what, first source, second source, second alone?)
    ("one helper name in both", "namespace {\nint Count() { return 1; }\n}  // namespace\n",
     "namespace {\nint Count(int n) { return n; }\n}  // namespace\n", True),
    ("static functions of one name", "static int Twice(int n) { return 2 * n; }\n",
     "static double Twice(double n) { return 2 * n; }\n", True),
    ("the second of a list of constants", "namespace {\nconstexpr int kA = 1, kMark = 3;\n}  // namespace\n",
     "namespace {\nconstexpr int kMark = 3;\n}  // namespace\n", True),
    ("one type name", "namespace {\nstruct TRow {\n  int n;\n};\n}  // namespace\n",
     "namespace {\nstruct TRow {\n  double d;\n};\n}  // namespace\n", True),
    ("a variable behind an attribute", "namespace {\n[[maybe_unused]] int* const kServer = nullptr;\n}  // namespace\n",
     "namespace {\n[[maybe_unused]] int* const kServer = nullptr;\n}  // namespace\n", True),
    ("a macro of its own", "int A() { return 1; }\n", "#define WIDE 1\nint B() { return WIDE; }\n", True),
    ("two names brought in for one entity", "namespace {\nusing std::min;\n}  // namespace\n",
     "namespace {\nusing std::min;\n}  // namespace\n", False),
    ("one name brought in for two entities", "using a::Group;\n", "using b::Group;\n", True),
    ("one namespace opened in both", "namespace {\nusing namespace std;\n}  // namespace\n",
     "namespace {\nusing namespace std;\n}  // namespace\n", False),
    ("names of their own", "namespace {\nint Left() { return 1; }\n}  // namespace\n",
     "namespace {\nint Right() { return 2; }\n}  // namespace\n", False),
    ("public functions, which the linker already keeps apart", "int Shared() { return 1; }\n",
     "int Other() { return Shared(); }\n", False),
]


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for i, (what, first, second, alone) in enumerate(CASES):
            paths = []
            for n, text in enumerate((first, second)):
                paths.append(os.path.join(folder, f"case{i}_{n}.cpp"))
                with open(paths[-1], "w") as f:
                    f.write(text)
            listing = "".join(f"t{i}\t{p}\n" for p in paths)
            out = subprocess.run([sys.executable, os.path.join(HERE, "unity_alone.py")], input=listing,
                                 capture_output=True, text=True, check=True).stdout
            said = f"t{i}\t{paths[1]}" in out.splitlines()
            if said != alone or f"t{i}\t{paths[0]}" in out.splitlines():
                print(f"{what}: the second {'compiles alone' if said else 'shares the batch'}, expected otherwise")
                failed += 1
    print(f"{len(CASES) - failed} of {len(CASES)} cases as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
