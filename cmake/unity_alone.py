#!/usr/bin/env python3
"""Names the sources that must compile on their own rather than in a batch.

A batch is one translation unit: the file-local helpers of its files (an anonymous
namespace's or a static's functions, constants and types) meet there. Two helpers of
one name would clash, or worse, one file's overload would quietly answer the other's
call; a file's own macros would reach the files after it. So a file keeps out of the
batch when it defines a macro, or a file-local name that a file before it in the same
target already defines.

In:  lines "<target>\t<source>" on standard input, each target's sources in order.
Out: lines "<target>\t<source>" of the sources to compile alone.
"""
import re
import sys

# A definition at the start of a line: a function (name before its parameter list, a
# body after it), a constant, a type or an alias.
FUNCTION = re.compile(r"^(?:static |inline |constexpr |const |template <[^>]*> )*[A-Za-z_][\w:<>,\s*&]*?[\s*&]([A-Za-z_]\w*)\s*\(")
CONSTANT = re.compile(r"^(?:static |inline )*(?:constexpr|const) [\w:<>,\s*&]+?[\s*&]([A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*[={;]")
TYPE = re.compile(r"^(?:struct|class|enum(?: class)?|union) ([A-Za-z_]\w*)\b[^;]*$")
ALIAS = re.compile(r"^using (?:([A-Za-z_]\w*) =|(?:\w+::)+([A-Za-z_]\w*);)")
VARIABLE = re.compile(r"^(?:static |thread_local )*(?:::)?[A-Za-z_][\w:<>,\s*&]*?[\s*&]([A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*(?:=|;|\{|$)")


def local_names(path):
    """The file-local names a source defines, and whether it defines a macro."""
    names, macro, depth_anon = set(), False, 0
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return names, False
    for line in text.splitlines():
        line = re.sub(r"^\[\[[^\]]*\]\]\s*", "", line)
        if line.startswith("#define"):
            macro = True
        if re.match(r"^namespace\s*\{", line):
            depth_anon += 1
            continue
        if depth_anon and re.match(r"^\}\s*//\s*namespace\s*$", line):
            depth_anon -= 1
            continue
        # A name brought in by a using-declaration reaches the files after it wherever
        # it stands.
        m = ALIAS.match(line)
        if m and (depth_anon or m.group(2)):
            # The same declaration in two files means one thing; an alias or a
            # declaration of another entity under the name does not.
            names.add(m.group(1) or m.group(2) + "=" + line.split()[1])
            continue
        if not (depth_anon or line.startswith("static ")) or line.startswith("using namespace"):
            continue
        for rule in (FUNCTION, CONSTANT, TYPE, VARIABLE):
            m = rule.match(line)
            if m and m.group(1) not in ("operator", "if", "for", "while", "switch", "return"):
                names.add(m.group(1))
                # "constexpr int kA = 1, kB = 2;" defines each.
                if rule is not FUNCTION:
                    names.update(re.findall(r",\s*([A-Za-z_]\w*)\s*=", line))
                break
    return names, macro


def clashes(names, seen):
    """Whether a file's names meet those of the files before it. A name is its simple
    name, or "name=entity" for a using-declaration: two using-declarations of one
    entity are no clash."""
    simple = lambda n: n.split("=")[0]
    before = {}
    for n in seen:
        before.setdefault(simple(n), set()).add(n)
    for n in names:
        other = before.get(simple(n), set())
        if other - {n} or (n in other and "=" not in n):
            return True
    return False


def main():
    targets = {}
    for line in sys.stdin:
        line = line.rstrip("\n")
        if "\t" not in line:
            continue
        target, source = line.split("\t", 1)
        targets.setdefault(target, []).append(source)
    for target, sources in targets.items():
        seen = set()
        for source in sources:
            if not source.endswith((".cpp", ".cc", ".cxx")):
                continue
            names, macro = local_names(source)
            if macro or clashes(names, seen):
                print(f"{target}\t{source}")
            else:
                seen |= names


if __name__ == "__main__":
    main()
