-- The operators on vectors: the fallback's vector rules, length,
-- concatenation and ordering.
return {
  -- two vectors of one kind
  { "vector3(1, 2, 3) + vector3(1, 1, 1), vector2(5, 6) - vector2(1, 2), vector4(1, 2, 3, 4) * vector4(2, 2, 2, 2)",
    "vector3(2, 3, 4), vector2(4, 4), vector4(2, 4, 6, 8)" },
  { "vector2(-3, 3) % vector2(2, 2), vector2(2, 3) ^ vector2(2, 2), vector2(1, 3) / vector2(2, 4)",
    "vector2(-1, 1), vector2(4, 9), vector2(0.5, 0.75)" },
  { "local v = vector2(1, 2) return v / vector2(1, 0)", "error: case:1: division by zero" },
  { "local v = vector2(1, 2) return v / vector2(-0.0, 1)", "error: case:1: division by zero" },
  { "(vector2(1, 2) / vector2(1, 0/0)).x", "1.0" },
  { "-vector3(0, 1, -2), tostring(-vector3(0, 1, -2))", 'vector3(-0, -1, 2), "vector3(-0, -1, 2)"' },
  -- floor division and the bitwise operators between two vectors of one kind: zeros
  { "vector2(7, 8) // vector2(2, 2), vector3(1, 2, 3) & vector3(1, 1, 1), ~vector2(1, 2), vector4(1, 1, 1, 1) << vector4(1, 1, 1, 1)",
    "vector2(0, 0), vector3(0, 0, 0), vector2(0, 0), vector4(0, 0, 0, 0)" },
  -- a vector and a number
  { "vector2(1, 2) * 2, 2 * vector2(1, 2), 10 - vector2(1, 2), vector2(1, 2) - 10",
    "vector2(2, 4), vector2(2, 4), vector2(9, 8), vector2(-9, -8)" },
  { "vector2(5, 7) % 3, 2 ^ vector2(1, 3), vector2(1, 2) / 2, 8 / vector2(2, 4)",
    "vector2(2, 1), vector2(2, 8), vector2(0.5, 1), vector2(4, 2)" },
  { "local v = vector2(1, 2) return v / 1e-50", "error: case:1: division by zero" },
  { "1 / 1e-50 > 1e49", "true" },
  { "local v = vector3(1, 2, 3) return 1 / vector3(1, 0, 1)", "error: case:1: division by zero" },
  { "local v = vector2(1, 2) return 1 % v", "error: case:1: Cannot use that op with number and vector2" },
  { "local v = vector2(1, 2) return v // 2", "error: case:1: Cannot use that op with vector2 and number" },
  { "local v = vector4(1, 2, 3, 4) return v & 1", "error: case:1: Cannot use that op with vector4 and number" },
  { "local v = vector3(1, 2, 3) return 2 | v", "error: case:1: Cannot use that op with number and vector3" },
  -- quaternions
  { "local q = quat(1, 2, 3, 4) return quat(1, 0, 0, 0) * q == q, q * quat(1, 0, 0, 0) == q", "true, true" },
  { "quat(0, 1, 0, 0) * quat(0, 0, 1, 0)", "quat(0, 0, 0, 1)" },
  { "local q = quat(1, 0, 0, 0) return -q", "error: case:1: Cannot use that op with quat and quat" },
  { "local q = quat(1, 0, 0, 0) return q + q", "error: case:1: Cannot use that op with quat and quat" },
  { "local r = quat(90, vector3(0, 0, 1)) * vector3(1, 0, 0) return math.abs(r.x) < 1e-6, math.abs(r.y - 1) < 1e-6, r.z",
    "true, true, 0.0" },
  { "quat(2, 0, 0, 0) * vector3(1, 2, 3)", "vector3(4, 8, 12)" },
  { "local q = quat(1, 0, 0, 0) return q / vector3(1, 1, 1)", "error: case:1: Cannot use that op with quat and vector3" },
  -- no rule: Lua's metamethods and errors
  { "local v = vector2(1, 2) return v + vector3(1, 2, 3)", "error: case:1: attempt to perform arithmetic on a vector2 value (local 'v')" },
  { "local v = vector3(1, 2, 3) return v * quat(1, 0, 0, 0)", "error: case:1: attempt to perform arithmetic on a vector3 value (local 'v')" },
  { "local q = quat(1, 0, 0, 0) return q * 2", "error: case:1: attempt to perform arithmetic on a quat value (local 'q')" },
  { "local v = vector2(1, 2) return '2' * v", "error: case:1: attempt to perform arithmetic on a vector2 value (local 'v')" },
  { "local v, t = vector2(1, 2), {} return v + t", "error: case:1: attempt to perform arithmetic on a vector2 value (local 'v')" },
  { "local v = vector2(1, 2) return v & vector3(1, 1, 1)", "error: case:1: attempt to perform bitwise operation on a vector2 value (local 'v')" },
  { [=[debug.setmetatable(vector2(0, 0), {__add = function(a, b) return "added" end})
      return vector2(1, 2) + vector3(1, 2, 3), vector2(1, 2) + vector2(1, 1)]=], '"added", vector2(2, 3)' },
  { [=[local t = setmetatable({}, {__mul = function(a, b) return "mul" end}) return vector3(1, 2, 3) * t, t * quat(1, 0, 0, 0)]=],
    '"mul", "mul"' },
  -- length
  { "#vector2(3, 4), #vector4(1, 1, 1, 1), #quat(1, 1, 1, 1), math.type(#vector2(3, 4))", '5.0, 2.0, 2.0, "float"' },
  { "#-2, #-2.5, #3", "2.0, 2.5, 3.0" },
  { [=[debug.setmetatable(0, {__len = function(a, b) return a + b end}) return #21]=], "42" },
  { [=[debug.setmetatable(vector2(0, 0), {__len = function() return 0 end}) return #vector2(3, 4)]=], "5.0" },
  { "local b = true return #b", "error: case:1: attempt to get length of a boolean value (local 'b')" },
  -- concatenation
  { "'v=' .. vector2(1, 2), vector2(1, 2) .. vector2(3, 4), 1 .. vector3(1, 2, 3)",
    '"v=vector2(1, 2)", "vector2(1, 2)vector2(3, 4)", "1vector3(1, 2, 3)"' },
  { "local v, t = vector3(1, 2, 3), {} return v .. t", "error: case:1: attempt to concatenate a table value (local 't')" },
  { "local v, t = vector3(1, 2, 3), {} return t .. v", "error: case:1: attempt to concatenate a table value (local 't')" },
  { "local v, b = vector3(1, 2, 3), false return v .. b", "error: case:1: attempt to concatenate a boolean value (local 'b')" },
  -- ordering
  { "local a, b = vector2(1, 2), vector2(3, 4) return a < b", "error: case:1: attempt to compare two vector2 values" },
  { "local a = vector2(1, 2) return a < 1", "error: case:1: attempt to compare vector2 with number" },
  { "local a = vector3(1, 2, 3) return 1 <= a", "error: case:1: attempt to compare number with vector3" },
  { [=[debug.setmetatable(vector2(0, 0), {__lt = function(a, b) return a.x < b.x end})
      return vector2(1, 2) < vector2(3, 4), vector2(1, 2) <= vector2(3, 4), vector2(5, 0) > vector2(3, 4)]=], "true, true, true" },
  { "local t = setmetatable({}, {__name = 'Thing'}) return t < 1", "error: case:1: attempt to compare table with number" },
}
