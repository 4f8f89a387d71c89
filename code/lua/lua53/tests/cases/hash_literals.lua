-- Hash literals: the integer name hash of the text between backticks.
return {
  { "`abc`, `ABC`, ``, math.type(`abc`)", '-317513893, -317513893, 0, "integer"' },
  { "`\\195\\169`, `\\195\\169` == `\\195\\137`", "26298542, false" },
  { "`ab\\0cd` == `ab`, `a\\x41` == `aa`", "true, true" },
  { "-`abc`, `abc` + 1, ({`abc`})[1], ({[`abc`] = 'k'})[-317513893]", '317513893, -317513892, -317513893, "k"' },
  { "local function f(...) return select('#', ...), ... end return f`abc`", "1, -317513893" },
  { "local t = {} function t:m(x) return self == t, x end return t:m`abc`", "true, -317513893" },
  { "`abc`", "-317513893" },
  { "`joaat` == `JOAAT`, `a` ~= `b`", "true, true" },
  -- misplaced or broken literals are Lua's syntax errors
  { "load('`abc`', '=case')", 'nil, "case:1: unexpected symbol near \'`abc`\'"' },
  { "load('x = `abc\\n`', '=case')", 'nil, "case:1: unfinished string near \'`abc\'"' },
  { "load('x = `abc', '=case')", 'nil, "case:1: unfinished string near <eof>"' },
  { "load('x = `\\\\q`', '=case')", 'nil, "case:1: invalid escape sequence near \'`\\\\q\'"' },
  { "load('x = 1 `a`', '=case')", 'nil, "case:1: unexpected symbol near \'`a`\'"' },
  -- compiled as integer constants, folded like numerals
  { "string.dump(load('return -`abc`')):find(string.pack('<i8', 317513893), 1, true) ~= nil", "true" },
  { "string.dump(load('return `abc`'), true):find('abc', 1, true)", "nil" },
}
