-- Values as text and values as table keys.
return {
  -- numbers as text
  { "tostring(3.0), tostring(1e15), tostring(2^63), tostring(-7)", '"3.0", "1e+15", "9.2233720368548e+18", "-7"' },
  { "tostring(1/0), tostring(-1/0), 1e100 .. ''", '"inf", "-inf", "1e+100"' },
  { "string.format('%d %s', 3, 2.5), 10 .. 20", '"3 2.5", "1020"' },
  -- vectors as text wherever numbers are
  { "tostring(vector2(0.1, 2)), vector2(1, 2) .. vector3(3, 4, 5)", '"vector2(0.1, 2)", "vector2(1, 2)vector3(3, 4, 5)"' },
  { "#tostring(vector4(-1.2345678e-30, -1.2345678e-30, -1.2345678e-30, -1.2345678e-30))", "67" },
  { "('%s'):format(vector2(1, 2)), table.concat({vector2(1, 2), 3}, ' ')", '"vector2(1, 2)", "vector2(1, 2) 3"' },
  { "string.rep(vector2(1, 2), 2, '|'), string.upper(vector3(1, 2, 3))", '"vector2(1, 2)|vector2(1, 2)", "VECTOR3(1, 2, 3)"' },
  { "vector3(1, 2, 3):upper()", "error: case:1: invalid vector field: upper" },
  { "tonumber(vector2(1, 2)), tonumber('0x10'), tonumber('1e2')", "nil, 16, 100.0" },
  { "select(2, pcall(error, vector2(1, 2), 0))", "vector2(1, 2)" },
  { "select(2, pcall(function() error(vector2(1, 2)) end))", '"case:1: vector2(1, 2)"' },
  -- floats and integers as keys
  { "local t = {} t[2.0] = 'a' t[2] = 'b' local n = 0 for _ in pairs(t) do n = n + 1 end return t[2], n", '"b", 1' },
  { "local t = {} t[0/0] = 1", "error: case:1: table index is NaN" },
  { "local t = {} t[nil] = 1", "error: case:1: table index is nil" },
  { "next({}, 'nope')", "error: invalid key to 'next'" },
  -- vector keys: one chain per x, compared by value
  { [=[local t = {} for i = 1, 100 do t[vector3(1, i, 0)] = i end
      local n = 0 for k, v in pairs(t) do assert(k.y == v) n = n + 1 end
      return n, t[vector3(1, 50, 0)], t[vector2(1, 50)] ]=], "100, 50, nil" },
  { [=[local t = {} t[vector2(1, 2)] = 'a' t[vector3(1, 2, 0)] = 'b' t[vector2(1, 2)] = 'c'
      local n = 0 for _ in pairs(t) do n = n + 1 end return n, t[vector2(1, 2)], t[vector3(1, 2, 0)] ]=], '2, "c", "b"' },
  { [=[local t = {} t[vector2(-0.0, 1)] = 'neg' for i = 1, 40 do t[i + 0.5] = i end
      return t[vector2(0, 1)], t[vector2(-0.0, 1)] ]=], '"neg", "neg"' },
  { "local t = {} t[vector2(1, 2)] = 1 t[vector2(1, 2)] = nil return next(t)", "nil" },
  -- numerals of the early releases: decimal integers wrap
  { "9223372036854775807, 9223372036854775808, 18446744073709551617", "9223372036854775807, -9223372036854775808, 1" },
  { "math.type(9223372036854775808), -9223372036854775808", '"integer", -9223372036854775808' },
  { "tonumber('9223372036854775808'), math.tointeger('18446744073709551617')", "-9223372036854775808, 1" },
  { "0x7fffffffffffffff + 1, 1e308 * 10", "-9223372036854775808, inf" },
}
