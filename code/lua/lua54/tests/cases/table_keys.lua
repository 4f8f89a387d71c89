-- Vectors and quaternions as table keys.
return {
  { "local t = {[vector3(1, 2, 3)] = 'a'} return t[vector3(1, 2, 3)]", '"a"' },
  { "local t = {[vector2(1, 2)] = 'a', [vector3(1, 2, 0)] = 'b'} return t[vector2(1, 2)], t[vector3(1, 2, 0)]", '"a", "b"' },
  { "local t = {[vector2(1, 2)] = 'v', [1] = 'n'} return t[1], t[vector2(1, 0)]", '"n", nil' },
  { "local t = {} t[vector3(0, 0, 0)] = 1 t[vector3(-0.0, 0, 0)] = 2 local n = 0 for k in pairs(t) do n = n + 1 end return n, t[vector3(0, 0, 0)]", "1, 2" },
  { "local t = {} t[vector3(-0.0, 0, 0)] = 1 t[vector3(0, 0, 0)] = 2 return tostring(next(t))", '"vec3(-0.000000, 0.000000, 0.000000)"' },
  { "local t = {} t[vector2(0/0, 1)] = 1", "error: vector index has NaN component" },
  { "local t = {} t[vector2(1/0, 1)] = 1", "error: vector index has NaN component" },
  { "local t = {} t[vector2(0/0, 1)] = nil", "error: vector index has NaN component" },
  { "local t = {} return t[vector2(0/0, 1)], t[quat(1/0, 0, 0, 0)]", "nil, nil" },
  { "local t = {} rawset(t, vector2(0/0, 1), 1)", "error: vector index has NaN component" },
  { "local t = {[quat(1, 2, 3, 4)] = 'q', [vector4(2, 3, 4, 1)] = 'v'} return t[quat(1, 2, 3, 4)], t[vector4(2, 3, 4, 1)]", '"q", "v"' },
  { "local t = {} for i = 1, 100 do t[vector2(i, -i)] = i end local n, s = 0, 0 for k, v in pairs(t) do n = n + 1 s = s + k.x end return n, s, t[vector2(50, -50)]",
    "100, 5050.0, 50" },
  { "local t = {[vector2(1, 2)] = 1} local k = next(t) return type(k), k", '"vector2", vec2(1.000000, 2.000000)' },
  { "local t = {} for i = 1, 50 do t[vector3(i, 0, 0)] = i end for i = 1, 50, 2 do t[vector3(i, 0, 0)] = nil end local n = 0 for k in pairs(t) do n = n + 1 end return n", "25" },
  -- the free components of a vector never matter
  { "local t = {[vector2(vector4(1, 2, 3, 4))] = 1} return t[vector2(vector3(1, 2, 9))]", "1" },
}
