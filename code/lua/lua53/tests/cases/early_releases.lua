-- Behaviours of the early 5.3 releases that the dialect keeps over 5.3.6:
-- stock Lua 5.3.6 answers every one of these differently (the runner's
-- --differ mode checks that against Debian's lua5.3).
return {
  -- decimal integer numerals that overflow wrap around and stay integers
  { "9223372036854775808, 18446744073709551617, math.type(18446744073709551616)", '-9223372036854775808, 1, "integer"' },
  { "tonumber('9223372036854775808'), math.tointeger('18446744073709551617')", "-9223372036854775808, 1" },
  -- ipairs reads raw unless the metatable has __index
  { "select(2, pcall(function() for _ in ipairs(5) do end end))",
    "\"case:1: bad argument #1 to 'for iterator' (table expected, got number)\"" },
  -- the table functions: raw where the metatable lacks __index or __newindex
  { [=[local f = io.tmpfile() debug.setmetatable(f, {__index = {1, 2, 3}, __len = function() return 3 end})
      local ok, err = pcall(table.concat, f, ',') return ok, err]=],
    "false, \"bad argument #1 to 'table.concat' (table expected, got userdata)\"" },
  -- messages do not consult __name
  { "local t = setmetatable({}, {__name = 'Thing'}) return t < 1", "error: case:1: attempt to compare table with number" },
  { "local t = setmetatable({}, {__name = 'Thing'}) return t .. ''", "error: case:1: attempt to concatenate a table value (local 't')" },
  { "tostring(setmetatable({}, {__name = 'Thing'})):match('^table: ') ~= nil", "true" },
  -- tostring takes whatever __tostring gives
  { "type(tostring(setmetatable({}, {__tostring = function() return {} end})))", '"table"' },
  -- error adds the position to numbers as to strings
  { "select(2, pcall(function() error(5) end))", '"case:1: 5"' },
  -- the index chains' messages
  { [=[local t = setmetatable({}, {}) getmetatable(t).__index = t return t.x]=], "error: case:1: gettable chain too long; possible loop" },
  { [=[local t = setmetatable({}, {}) getmetatable(t).__newindex = t t.x = 1]=], "error: case:1: settable chain too long; possible loop" },
  -- math.random draws 15 bits of the C library's generator
  { "local ok = true for s = 1, 20 do math.randomseed(s) local r = math.random() ok = ok and r * 32768 == math.floor(r * 32768) end return ok", "true" },
}
