-- Components by name, index and swizzle; dimension, length, calls and
-- extension by concatenation.
return {
  { "vector3(1, 2, 3)[1.9]", "1.0" },
  { "vector3(1, 2, 3)[0]", "error: attempt to index a vector value" },
  { "local v = vector3(1, 2, 3) return v[4]", "error: attempt to index a vector value (local 'v')" },
  { "local v = vector3(1, 2, 3) local k = 2^32 + 1 return v[k]", "error: attempt to index a vector value (local 'v')" },
  { "local v = vector3(1, 2, 3) return v[math.tointeger(2^32 + 1)]", "error: attempt to index a vector value (local 'v')" },
  { "local v = vector3(1, 2, 3) return v.w, v.n, v.dim", "nil, 3, 3" },
  { "vector4(1, 2, 3, 4)['4'], vector4(1, 2, 3, 4).a, vector4(1, 2, 3, 4).r", "4.0, 4.0, 1.0" },
  { "vector3(1, 2, 3).zyx", "vec3(3.000000, 2.000000, 1.000000)" },
  { "vector2(1, 2).xxyy", "vec4(1.000000, 1.000000, 2.000000, 2.000000)" },
  { "vector2(1, 2).rg, vector2(1, 2).xq, vector2(1, 2).xz", "nil, nil, nil" },
  { "vector2(1, 2)[''], vector2(1, 2).hello", "nil, nil" },
  -- quaternions: components are x, y, z, w although w is stored first
  { "local q = quat(1, 2, 3, 4) return q.x, q.y, q.z, q.w, q[1], q[4], q.a, q.n", "2.0, 3.0, 4.0, 1.0, 2.0, 1.0, 1.0, 4" },
  { "local q = quat(30, vector3(0, 1, 0)) return q.xyzw == q, type(q.xyzw)", 'true, "quat"' },
  { "type(quat(30, vector3(0, 1, 0)).wxyz)", '"quat"' },
  { "quat().xxxx", "vec4(0.000000, 0.000000, 0.000000, 0.000000)" },
  { "type(quat(1, 2, 3, 4).xyzw)", '"vector4"' },
  { "quat().angle, quat().axis", "0.0, vec3(0.000000, 0.000000, 1.000000)" },
  { "math.abs(quat(90, vector3(0, 0, 1)).angle - 90) < 1e-4", "true" },
  { "quat(90, vector3(0, 0, 1)).axis", "vec3(0.000000, 0.000000, 1.000000)" },
  { "vector4(1, 2, 3, 4).angle", "nil" },
  -- length is Euclidean, never the dimension
  { "#vector2(3, 4), #vector3(3, 4, 0), #quat(1, 1, 1, 1)", "5.0, 5.0, 2.0" },
  { "vector3(1, 2, 3)()", "1.0, 2.0, 3.0" },
  { "quat(1, 2, 3, 4)()", "1.0, 2.0, 3.0, 4.0" },
  { "select('#', vector2(1, 2)(7, 8, 9))", "2" },
  { "vector2(1, 2) .. false", "vec3(1.000000, 2.000000, 0.000000)" },
  { "vector3(1, 2, 3) .. true", "vec4(1.000000, 2.000000, 3.000000, 1.000000)" },
  { "vector4(1, 2, 3, 4) .. true", "error: attempt to concatenate a boolean value" },
  { "quat() .. true", "error: attempt to concatenate a boolean value" },
  { "vector2(1, 2) .. 1", '"vec2(1.000000, 2.000000)1"' },
  -- vectors are values
  { "local v = vector2(1, 2) v.x = 5", "error: attempt to mutate a vector value (local 'v')" },
  { "local q = quat() q[1] = 5", "error: attempt to mutate a vector value (local 'q')" },
  { [=[local seen debug.setmetatable(vector2(0, 0), {__newindex = function(v, k, x) seen = k end})
      local v = vector2(1, 2) v.x = 5 return seen, v.x]=], '"x", 1.0' },
  -- the metatable's __index is the fallback, after components and swizzles
  { [=[debug.setmetatable(vector2(0, 0), {__index = {angle = "from table", x = "no"}})
      local q = quat(1, 2, 3, 4) return q.angle, q.x, q.zz]=], '"from table", 2.0, vec2(4.000000, 4.000000)' },
  { [=[debug.setmetatable(vector2(0, 0), {__index = function(v, k) return k end})
      local v = vector3(1, 2, 3) return v[7], v.q, v[2]]=], "7, \"q\", 2.0" },
  { [=[local mt = {} mt.__index = setmetatable({}, mt)
      debug.setmetatable(vector2(0, 0), {__index = mt.__index}) return vector2(1, 2)[9]]=],
    "error: '__index' chain too long; possible loop" },
  -- raw reads: components and "n" only
  { "rawget(vector3(1, 2, 3), 2.5), rawget(vector3(1, 2, 3), 'z'), rawget(vector3(1, 2, 3), 'n'), rawget(vector3(1, 2, 3), 'xy'), rawget(vector3(1, 2, 3), 'dim')",
    "2.0, 3.0, 3, nil, nil" },
  { "rawlen(vector2(0, 0)), rawlen(quat())", "2, 4" },
  { "rawset(vector2(1, 2), 1, 2)", "error: bad argument #1 to 'rawset' (table expected, got vector)" },
}
