-- Vector values: kinds and names, components, fields and swizzles, special
-- names, writes, equality, keys and the per-kind metatables.
return {
  -- kinds and names
  { "type(vector2(1, 2)), type(vector3(1, 2, 3)), type(vector4(1, 2, 3, 4)), type(quat(1, 0, 0, 0))",
    '"vector2", "vector3", "vector4", "quat"' },
  { "type(1), type('s'), type({}), type(print), type(coroutine.create(print))",
    '"number", "string", "table", "function", "thread"' },
  -- components are single precision, read back as floats
  { "vector3(1, 2, 3).x, math.type(vector3(1, 2, 3).x)", '1.0, "float"' },
  { "vector2(0.1, 0).x == 0.1, vector2(0.1, 0).x", "false, 0.10000000149011612" },
  { "vector2(2^53 + 1, 0).x", "9007199254740992" },
  -- swizzles
  { "vector3(1, 2, 3).zyx", "vector3(3, 2, 1)" },
  { "vector4(1, 2, 3, 4).xy, vector2(1, 2).yx, vector2(1, 2).xxyy", "vector2(1, 2), vector2(2, 1), vector4(1, 1, 2, 2)" },
  { "vector4(1, 2, 3, 4).wzyx, type(quat(1, 2, 3, 4).xyzw)", 'vector4(4, 3, 2, 1), "vector4"' },
  { "local v = vector3(1, 2, 3) return v.xxyyz", "error: case:1: invalid vector field: xxyyz" },
  { "local v = vector3(1, 2, 3) return v.X", "error: case:1: invalid vector field: X" },
  { "local v = vector3(1, 2, 3) return v.q", "error: case:1: invalid vector field: q" },
  { "local v = vector2(1, 2) return v.z", "error: case:1: invalid vector field: z" },
  { "local v = vector2(1, 2) return v['']", "error: case:1: invalid vector field: " },
  { "quat(1, 0, 0, 0).dim", "error: case:1: invalid vector field: dim" },
  -- dimension
  { "vector2(1, 2).dim, vector3(1, 2, 3).dim, vector4(1, 2, 3, 4).dim", "2.0, 3.0, 4.0" },
  -- numbers as receivers
  { "local n = 0.1 return n.x, n.xxx, n.dim", "0.10000000149011612, vector3(0.1, 0.1, 0.1), 1.0" },
  { "local n = 5 return n[1]", "error: case:1: attempt to index a number value (local 'n')" },
  { "local n = 5 return n.y", "error: case:1: invalid vector field: y" },
  -- integer and other keys
  { "local v = vector2(7, 8) return v[1], v[2]", "7.0, 8.0" },
  { "local v = vector2(7, 8) return v[3]", "error: case:1: invalid vector index: 3" },
  { "local v = vector2(7, 8) return v[0]", "error: case:1: invalid vector index: 0" },
  { "local v = vector2(7, 8) return v[-1]", "error: case:1: invalid vector index: -1" },
  { "local v = vector2(7, 8) return v[1.0]", "error: case:1: Attempting to index unknown value" },
  { "local v = vector2(7, 8) return v[true]", "error: case:1: Attempting to index unknown value" },
  { "local q = quat(1, 2, 3, 4) return q[1], q[4], q.w, q.x", "2.0, 1.0, 1.0, 2.0" },
  -- quaternions: stored x, y, z, w, written w first
  { "quat(1, 0, 0, 0), quat(1, 0, 0, 0).angle", "quat(1, 0, 0, 0), 0.0" },
  { "local q = quat(1, 0, 0, 0) return q.axis", "error: case:1: Identity quaternion has no axis" },
  { "math.abs(quat(90, vector3(0, 0, 1)).angle - 90) < 1e-4, quat(90, vector3(0, 0, 1)).axis",
    "true, vector3(0, 0, 0.9999999)" },
  { "quat(0, 0, 0, 0).angle ~= quat(0, 0, 0, 0).angle", "true" },
  -- the kind's __index takes the special names and failed fields
  { [=[debug.setmetatable(vector3(0, 0, 0), {__index = {dim = "from table"}})
      local v = vector3(1, 2, 3) return v.dim, v.xy]=], '"from table", vector2(1, 2)' },
  { [=[debug.setmetatable(vector3(0, 0, 0), {__index = function(v, k) return k end})
      local v = vector3(1, 2, 3) return v.hello, v[2]]=], '"hello", 2.0' },
  { [=[debug.setmetatable(quat(1, 0, 0, 0), {__index = function(v, k) return "h" end})
      return quat(1, 0, 0, 0).angle]=], '"h"' },
  { [=[local mt = {} mt.__index = setmetatable({}, mt)
      debug.setmetatable(vector2(0, 0), {__index = 7}) return vector2(1, 2).foo]=],
    "error: case:2: invalid vector field: foo" },
  { [=[local t = setmetatable({}, {}) getmetatable(t).__index = t
      debug.setmetatable(vector2(0, 0), {__index = t}) return vector2(1, 2).foo]=],
    "error: case:2: gettable chain too long; possible loop" },
  -- per-kind metatables are shared by all values of a kind only
  { [=[debug.setmetatable(vector2(0, 0), {__index = {k = 1}})
      return getmetatable(vector2(5, 5)) ~= nil, getmetatable(vector3(0, 0, 0))]=], "true, nil" },
  -- writes
  { "local v = vector3(1, 2, 3) v.x = 5", "error: case:1: attempt to index a vector3 value (local 'v')" },
  { "local q = quat(1, 0, 0, 0) q[1] = 5", "error: case:1: attempt to index a quat value (local 'q')" },
  { [=[local seen debug.setmetatable(vector2(0, 0), {__newindex = function(v, k, x) seen = k .. x end})
      local v = vector2(1, 2) v.x = 5 return seen, v.x]=], '"x5", 1.0' },
  -- equality
  { "vector2(0/0, 1) == vector2(0/0, 1), vector2(0, 1) == vector2(-0.0, 1)", "false, true" },
  { "vector4(1, 2, 3, 4) == quat(4, 1, 2, 3), vector2(1, 2) == vector3(1, 2, 0), vector2(1, 1) == 1",
    "false, false, false" },
  { "rawequal(vector3(1, 2, 3), vector3(1, 2, 3)), vector3(1, 2, 3) ~= vector3(1, 2, 4)", "true, true" },
  { [=[debug.setmetatable(vector2(0, 0), {__eq = function() return true end})
      return vector2(1, 2) == vector2(3, 4)]=], "false" },
  -- table keys
  { "local t = {} t[vector3(1, 2, 3)] = 'a' return t[vector3(1, 2, 3)], t[vector3(1, 2, 4)]", '"a", nil' },
  { "local t = {} t[vector2(0, 1)] = 'a' return t[vector2(-0.0, 1)]", '"a"' },
  { "local t = {} t[vector2(1, 2)] = 'a' t[vector3(1, 2, 3)] = 'b' t[quat(1, 1, 0, 0)] = 'c' return t[vector2(1, 2)], t[vector3(1, 2, 3)], t[vector4(1, 0, 0, 1)]",
    '"a", "b", nil' },
  { "local t = {} t[vector2(0/0, 1)] = 1", "error: case:1: table index is NaN" },
  { "local t = {} t[quat(1, 0, 0/0, 0)] = 1", "error: case:1: table index is NaN" },
  { "local t = {[vector2(1, 2)] = 1} local k, v = next(t) return k, v, next(t, k)", "vector2(1, 2), 1, nil" },
  -- text
  { "tostring(vector2(0.1, 2)), 'v=' .. vector3(1, 2, 3)", '"vector2(0.1, 2)", "v=vector3(1, 2, 3)"' },
  { "tostring(vector4(1e20, -0.0, 1/0, 0.5)), tostring(quat(1, 2, 3, 4))",
    '"vector4(1e+20, -0, inf, 0.5)", "quat(1, 2, 3, 4)"' },
}
