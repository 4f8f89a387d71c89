-- The interpreter's paths: constant keys, register keys, integer indexes,
-- upvalues, methods, equality, ordering, length and numeric loops.
return {
  { "local q = quat(1, 2, 3, 4) local k = 'x' local i = 1 return q.x, q[k], q[i], q[1], q.w, q[4]",
    "2.0, 2.0, 2.0, 2.0, 1.0, 1.0" },
  { "local v = vector2(1, 2) return v.n, v.z, v['n']", "2, nil, 2" },
  { "local v = vector2(1, 2) return v[3]", "error: attempt to index a vector value (local 'v')" },
  { "local v = vector2(1, 2) local f = function() return v.y, v.n end return f()", "2.0, 2" },
  { "local v = vector2(1, 2) local k = 2.5 return v[k]", "2.0" },
  { "local m = mat3x2() local i = 3 return m[i], m[3], m[i + 0.5]",
    "vec2(0.000000, 0.000000), vec2(0.000000, 0.000000), vec2(0.000000, 0.000000)" },
  { "local m = mat2() return m[3]", "error: attempt to index a matrix value (local 'm')" },
  { [=[debug.setmetatable(vector2(0, 0), {__index = {len = function(v) return #v end}})
      local v = vector2(3, 4) return v:len()]=], "5.0" },
  { "local v = vector2(1, 2) return v:x()", "error: attempt to call a number value (method 'x')" },
  { "_ENV = vector3(1, 2, 3) return x, n", "1.0, 3" },
  -- equality
  { "vector2(1, 2) == vector3(1, 2, 0)", "false" },
  { "vector3(0, 0, 0) == vector3(-0.0, 0, 0)", "true" },
  { "local v = vector2(0/0, 1) return v == v, rawequal(v, v)", "false, false" },
  { [=[debug.setmetatable(vector2(0, 0), {__eq = function(a, b) return 1 end})
      local v = vector2(0/0, 1) return v == v, vector2(1, 2) == vector3(1, 2, 3), rawequal(v, v)]=], "true, false, false" },
  -- ordering has no built-in form; __le falls back to a negated __lt
  { "vector2(1, 2) < vector2(3, 4)", "error: attempt to compare two vector values" },
  { "mat2() <= mat2()", "error: attempt to compare two matrix values" },
  { "vector2(1, 2) < 1", "error: attempt to compare vector with number" },
  { [=[debug.setmetatable(vector2(0, 0), {__lt = function(a, b) return #a < #b end})
      return vector2(1, 2) < vector2(3, 4), vector2(1, 2) > vector2(3, 4)]=], "true, false" },
  { [=[debug.setmetatable(vector2(0, 0), {__lt = function(a, b) return #a < #b end})
      return vector2(1, 2) <= vector2(3, 4)]=], "true" },
  -- length
  { "#vector3(3, 4, 0), #mat3(), math.type(#mat3())", "5.0, 3, \"integer\"" },
  { "#quat(2, 0, 0, 0)", "2.0" },
  { [=[debug.setmetatable(vector2(0, 0), {__len = function() return 99 end}) return #vector2(3, 4)]=], "5.0" },
  -- numeric for loops want numbers
  { "for i = vector2(1, 2), 3 do end", "error: bad 'for' initial value (number expected, got vector)" },
  { "for i = 1, vector2(1, 2) do end", "error: bad 'for' limit (number expected, got vector)" },
  { "for i = 1, 2, vector2(1, 2) do end", "error: bad 'for' step (number expected, got vector)" },
  -- concatenation runs
  { "local a, b, c = vector2(1, 2), 3, 'x' return a .. b .. c", '"vec2(1.000000, 2.000000)3x"' },
  { "local v = vector2(1, 2) return v .. nil", "error: attempt to concatenate a nil value" },
  { "local v = vector2(1, 2) return v .. {}", "error: attempt to concatenate a table value" },
  { "local v = vector2(1, 2) return {} .. v", "error: attempt to concatenate a table value" },
  { "vector2(1, 2) < vector3(1, 2, 3)", "error: attempt to compare two vector values" },
  { [=[debug.setmetatable(vector2(0, 0), {__concat = function(a, b) return "cat" end})
      return vector2(1, 2) .. true, vector4(1, 2, 3, 4) .. false]=], '"cat", "cat"' },
  -- the call of a vector or matrix, unless __call says otherwise
  { [=[debug.setmetatable(vector2(0, 0), {__call = function(v, a) return a end}) return vector2(1, 2)(7)]=], "7" },
  { "local v = vector2(1, 2) return select(2, v())", "2.0" },
  { "local m = mat2() return select('#', m())", "2" },
}
