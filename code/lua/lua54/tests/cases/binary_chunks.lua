-- Without an approval hook every binary chunk is refused.
return {
  { "load(string.dump(function() return 1 end))", 'nil, "binary string: bad binary format (forbidden)"' },
  { "load(string.dump(function() return 1 end), '@x.luac')", 'nil, "x.luac: bad binary format (forbidden)"' },
  { "load(string.dump(function() return 1 end), '=y')", 'nil, "y: bad binary format (forbidden)"' },
  { "local s = string.dump(function() return 1 end) local i = 0 return load(function() i = i + 1 return s:sub(i, i) ~= '' and s:sub(i, i) or nil end)",
    'nil, "(load): bad binary format (forbidden)"' },
  { "load('\\27', 'b', 't')", 'nil, "attempt to load a binary chunk (mode is \'t\')"' },
  { "load('\\27Lua')", 'nil, "binary string: bad binary format (forbidden)"' },
  { "load('return 7')()", "7" },
  { [=[local name = os.tmpname() local f = io.open(name, 'wb') f:write(string.dump(function() end)) f:close()
      local ok, err = loadfile(name) os.remove(name) return ok, err == name .. ': bad binary format (forbidden)']=], "nil, true" },
  { "#string.dump(function() return vector2(1, 2) end) > 0", "true" },
}
