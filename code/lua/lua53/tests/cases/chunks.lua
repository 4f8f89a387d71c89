-- Loading refuses every binary chunk; dumping writes the dialect's format;
-- runtime errors name the vector kinds.
local bytes = "local function bytes(s, i, j) return table.concat({s:byte(i, j)}, ' ') end "
return {
  -- loading
  { "load(string.dump(function() return 1 end))", 'nil, "attempt to load a binary chunk (which are disabled)"' },
  { "load(string.dump(function() return 1 end), 'x', 'b')", 'nil, "attempt to load a binary chunk (which are disabled)"' },
  { "load('\\27 anything at all', 'x', 't')", 'nil, "attempt to load a binary chunk (which are disabled)"' },
  { "load('return 1', 'x', 'b')", "nil, \"attempt to load a text chunk (mode is 'b')\"" },
  { "load('', 'x', 'b')", "nil, \"attempt to load a text chunk (mode is 'b')\"" },
  { "load('')()", "" },
  { "load(' \\27', '=case')", "nil, \"case:1: unexpected symbol near '<\\\\27>'\"" },
  { "local parts = {'\\27', 'Lua'} local i = 0 local f, e = load(function() i = i + 1 return parts[i] end) return f, e, i",
    'nil, "attempt to load a binary chunk (which are disabled)", 1' },
  { [=[local name = os.tmpname() local f = io.open(name, 'wb') f:write(string.dump(print and function() end)) f:close()
      local ok, err = pcall(dofile, name) local g, err2 = loadfile(name) os.remove(name) return ok, err, g, err2]=],
    'false, "attempt to load a binary chunk (which are disabled)", nil, "attempt to load a binary chunk (which are disabled)"' },
  -- dumping
  { bytes .. "return bytes(string.dump(function() end), 1, 18)", '"27 76 117 97 83 67 25 147 13 10 26 10 4 8 4 8 8 120"' },
  { "string.dump(print)", "error: case:1: unable to dump given function" },
  { bytes .. [=[local d = string.dump(load('local t = {} t[true] = 1 t[1.5] = "x"'), true)
      return bytes(d, 34, 35), d:find('\4\0\0\0\1\1\19\1\0\0\0\0\0\0\0\3\0\0\0\0\0\0\248\63\8\2x', 1, true) ~= nil]=], '"1 0", true' },
  { [=[local long = string.rep('y', 300) local d = string.dump(load('return "' .. long .. '"'), true)
      return d:find('\24\255' .. string.pack('<I8', 301) .. long, 1, true) ~= nil]=], "true" },
  { [=[local d = string.dump(load('local x = 1 return function(y) return x + y end'), true)
      return d:find('=?', 1, true), #d < #string.dump(load('local x = 1 return function(y) return x + y end'))]=], "nil, true" },
  -- errors name the vector kinds
  { "local v = vector3(1, 2, 3) v()", "error: case:1: attempt to call a vector3 value (local 'v')" },
  { "local v = vector2(1, 2) return v < 1", "error: case:1: attempt to compare vector2 with number" },
  { "local a, b = light, vector3(1, 2, 3) return vector3(1, 2, 3) < vector3(1, 2, 3)", "error: case:1: attempt to compare two vector3 values" },
  { "local t = {} return vector3(1, 2, 3) .. t", "error: case:1: attempt to concatenate a table value (local 't')" },
  { "local t = setmetatable({}, {__name = 'Named'}) return t < 1", "error: case:1: attempt to compare table with number" },
  { "local t = setmetatable({}, {__name = 'Named'}) return t + 1", "error: case:1: attempt to perform arithmetic on a table value (local 't')" },
  { "local v = vector2(1, 2) return v.x.y", "error: case:1: invalid vector field: y" },
  { "local v = vector2(1, 2) return v.x()", "error: case:1: attempt to call a number value (field 'x')" },
  { [=[local t = setmetatable({}, {__index = function(t, k) error('inside') end})
      local ok, msg = xpcall(function() return t.x end, debug.traceback) return msg:match("in metamethod '__index'") ~= nil]=], "true" },
}
