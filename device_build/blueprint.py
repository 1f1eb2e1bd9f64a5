"""A reader of Android.bp files: the Blueprint syntax that Soong takes, evaluated to plain values.

Enough of the language for this tree's build files: modules, file-scope variables (`=`, `+=`),
strings, integers, booleans, lists, maps and `+` between values of one kind. Anything else is a
BlueprintError naming the file and line, so an unknown construct is never read as something else.
"""

import re

_TOKEN = re.compile(
    r"""
    (?P<space>[ \t\r\n]+)
  | (?P<line_comment>//[^\n]*)
  | (?P<block_comment>/\*.*?\*/)
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<raw_string>`[^`]*`)
  | (?P<int>-?[0-9]+)
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<op>\+=|[{}\[\](),:=+])
    """,
    re.VERBOSE | re.DOTALL,
)

_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "a": "\a",
            "b": "\b", "f": "\f", "v": "\v"}


class BlueprintError(Exception):
    pass


class Module:
    def __init__(self, type_, props, path, line):
        self.type = type_
        self.props = props
        self.path = path  # the Android.bp file
        self.line = line

    @property
    def name(self):
        return self.props.get("name")

    def where(self):
        return f"{self.path}:{self.line}"


def _unquote(text, path, line):
    out = []
    i = 1
    while i < len(text) - 1:
        c = text[i]
        if c == "\\":
            e = text[i + 1]
            if e not in _ESCAPES:
                raise BlueprintError(f"{path}:{line}: unsupported escape \\{e} in a string")
            out.append(_ESCAPES[e])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _tokens(text, path):
    pos, line = 0, 1
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if m is None:
            raise BlueprintError(f"{path}:{line}: unexpected character {text[pos]!r}")
        kind = m.lastgroup
        value = m.group()
        if kind not in ("space", "line_comment", "block_comment"):
            yield kind, value, line
        line += value.count("\n")
        pos = m.end()
    yield "end", "", line


class _Parser:
    def __init__(self, text, path):
        self.path = path
        self.tokens = list(_tokens(text, path))
        self.i = 0
        self.variables = {}

    def peek(self):
        return self.tokens[self.i]

    def take(self, kind=None, value=None):
        tok = self.tokens[self.i]
        if (kind is not None and tok[0] != kind) or (value is not None and tok[1] != value):
            want = value if value is not None else kind
            found = tok[1] if tok[0] != "end" else "end of file"
            raise BlueprintError(f"{self.path}:{tok[2]}: expected {want!r}, found {found!r}")
        self.i += 1
        return tok

    def error(self, message):
        raise BlueprintError(f"{self.path}:{self.peek()[2]}: {message}")

    def parse_file(self):
        modules = []
        while self.peek()[0] != "end":
            _, ident, line = self.take("ident")
            kind, op, _ = self.peek()
            if op in ("=", "+="):
                self.take()
                value = self.parse_expression()
                if op == "=":
                    if ident in self.variables:
                        self.error(f"variable {ident} is assigned twice")
                    self.variables[ident] = value
                else:
                    if ident not in self.variables:
                        self.error(f"+= to undefined variable {ident}")
                    self.variables[ident] = self.add(self.variables[ident], value)
            elif op == "{":
                modules.append(Module(ident, self.parse_map(), self.path, line))
            else:
                self.error(f"expected a module or an assignment after {ident}")
        return modules

    def parse_map(self):
        self.take("op", "{")
        props = {}
        while self.peek()[1] != "}":
            _, key, _ = self.take("ident")
            self.take("op", ":")
            if key in props:
                self.error(f"property {key} is set twice")
            props[key] = self.parse_expression()
            if self.peek()[1] != ",":
                break
            self.take("op", ",")
        self.take("op", "}")
        return props

    def parse_list(self):
        self.take("op", "[")
        items = []
        while self.peek()[1] != "]":
            items.append(self.parse_expression())
            if self.peek()[1] != ",":
                break
            self.take("op", ",")
        self.take("op", "]")
        return items

    def parse_operand(self):
        kind, value, line = self.peek()
        if kind == "string":
            self.take()
            return _unquote(value, self.path, line)
        if kind == "raw_string":
            self.take()
            return value[1:-1]
        if kind == "int":
            self.take()
            return int(value)
        if kind == "ident":
            self.take()
            if value == "true":
                return True
            if value == "false":
                return False
            if value not in self.variables:
                raise BlueprintError(f"{self.path}:{line}: undefined variable {value}")
            return self.variables[value]
        if value == "[":
            return self.parse_list()
        if value == "{":
            return self.parse_map()
        self.error(f"expected a value, found {value!r}")

    def parse_expression(self):
        value = self.parse_operand()
        while self.peek()[1] == "+":
            self.take()
            value = self.add(value, self.parse_operand())
        return value

    def add(self, a, b):
        if isinstance(a, bool) or isinstance(b, bool) or type(a) is not type(b):
            self.error("+ between values of different kinds")
        if isinstance(a, dict):
            merged = dict(a)
            for key, value in b.items():
                merged[key] = self.add(merged[key], value) if key in merged else value
            return merged
        return a + b


def parse(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return _Parser(text, path).parse_file()
