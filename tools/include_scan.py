"""How the project's sources include its headers: the #include lines followed through a compile command's
include paths, as the compiler searches them. Shared by tools/header-weight and tools/include-check.

Headers outside the repository (the system's, the Debian libraries') are neither followed nor returned.
No header of ours includes conditionally, so the #include lines give the compiler's set of files.
"""

import os
import re
import shlex

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(rb'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.M)


def under_root(path):
    return path.startswith(ROOT + os.sep)


class Scanner:
    def __init__(self):
        self.lines = {}  # path -> line count
        self.directives = {}  # path -> [(quoted, name)]
        self.resolved = {}  # (folder, quoted, name, paths) -> path or None
        self.closure = {}  # (header, paths) -> frozenset of headers it pulls in, itself included
        self.unresolved = set()

    def read(self, path):
        if path not in self.directives:
            with open(path, "rb") as f:
                text = f.read()
            self.lines[path] = text.count(b"\n") + (0 if text.endswith(b"\n") or not text else 1)
            self.directives[path] = [(m.group(1) == b'"', m.group(2).decode()) for m in INCLUDE.finditer(text)]
        return self.directives[path]

    def resolve(self, folder, quoted, name, paths):
        key = (folder, quoted, name, paths)
        if key in self.resolved:
            return self.resolved[key]
        iquote, normal = paths
        search = ([folder] + list(iquote) if quoted else []) + list(normal)
        found = None
        for d in search:
            candidate = os.path.normpath(os.path.join(d, name))
            if os.path.isfile(candidate):
                found = candidate
                break
        if found is None and quoted:
            # Not found anywhere we search: a system header named with quotes, or a generated header
            # that has not been generated yet.
            self.unresolved.add(name)
        if found is not None and not under_root(found):
            found = None  # a system header: neither counted nor followed
        self.resolved[key] = found
        return found

    def pulled(self, path, paths, stack=()):
        """The project headers that including path brings, path included."""
        key = (path, paths)
        if key in self.closure:
            return self.closure[key]
        result = {path}
        self.closure[key] = frozenset(result)  # a cycle stops here; #pragma once makes it harmless
        folder = os.path.dirname(path)
        for quoted, name in self.read(path):
            header = self.resolve(folder, quoted, name, paths)
            if header is not None and header != path:
                result |= self.pulled(header, paths)
        self.closure[key] = frozenset(result)
        return self.closure[key]

    def weight(self, headers):
        return sum(self.lines[h] for h in headers)


def include_paths(command):
    args = shlex.split(command)
    iquote, normal, system, forced = [], [], [], []
    i = 0
    while i < len(args):
        a = args[i]
        for flag, bucket in (("-iquote", iquote), ("-I", normal), ("-isystem", system), ("-include", forced)):
            if a == flag and i + 1 < len(args):
                bucket.append(args[i + 1])
                i += 1
                break
            if a.startswith(flag) and len(a) > len(flag) and not (flag == "-I" and a.startswith("-include")):
                bucket.append(a[len(flag):])
                break
        i += 1
    return (tuple(iquote), tuple(normal + system)), forced
