-- Text forms: implicit conversion of vectors, tostring of matrices.
return {
  { "tostring(vector2(1, 2))", '"vec2(1.000000, 2.000000)"' },
  { "tostring(vector3(0.1, 0, -2))", '"vec3(0.100000, 0.000000, -2.000000)"' },
  { "tostring(vector4(1e10, 0, 0, 0))", '"vec4(10000000000.000000, 0.000000, 0.000000, 0.000000)"' },
  { "tostring(quat())", '"quat(1.000000, {0.000000, 0.000000, 0.000000})"' },
  { "tostring(mat2x2())", '"mat2x2((1.000000, 0.000000), (0.000000, 1.000000))"' },
  { "tostring(mat3x2(vector2(1, 2), vector2(3, 4), vector2(5, 6)))",
    '"mat3x2((1.000000, 2.000000), (3.000000, 4.000000), (5.000000, 6.000000))"' },
  { "tostring(mat2x4())",
    '"mat2x4((1.000000, 0.000000, 0.000000, 0.000000), (0.000000, 1.000000, 0.000000, 0.000000))"' },
  { "vector2(1, 2) .. ''", '"vec2(1.000000, 2.000000)"' },
  { "'p=' .. vector3(1, 2, 3)", '"p=vec3(1.000000, 2.000000, 3.000000)"' },
  { "1 .. vector2(1, 2) .. 2", '"1vec2(1.000000, 2.000000)2"' },
  { "vector2(1, 2) .. vector2(3, 4)", '"vec2(1.000000, 2.000000)vec2(3.000000, 4.000000)"' },
  { "'m' .. mat4x4()", "error: attempt to concatenate a matrix value" },
  { "(vector2(1, 2)):len()", "error: attempt to call a nil value (method 'len')" },
  { "string.len(vector2(1, 2))", "24" },
  { "string.rep(vector2(1, 2), 2, '|')", '"vec2(1.000000, 2.000000)|vec2(1.000000, 2.000000)"' },
  { "table.concat({vector2(1, 2), 3}, ' ')", '"vec2(1.000000, 2.000000) 3"' },
  { "string.format('%s|%s', vector2(1, 2), mat2())", '"vec2(1.000000, 2.000000)|mat2x2((1.000000, 0.000000), (0.000000, 1.000000))"' },
  { "string.format('%d', vector2(1, 2))", "error: bad argument #2 to 'format' (number expected, got vector)" },
  { "tonumber(vector2(1, 2))", "nil" },
  -- __tostring replaces the text in tostring and print, not in concatenation
  { [=[debug.setmetatable(vector2(0, 0), {__tostring = function(v) return "V" end})
      return tostring(vector2(1, 2)), vector2(1, 2) .. ""]=], '"V", "vec2(1.000000, 2.000000)"' },
  { [=[debug.setmetatable(vector2(0, 0), {__tostring = function(v) return vector2(7, 7) end})
      return tostring(vector2(1, 2))]=], '"vec2(7.000000, 7.000000)"' },
  { [=[debug.setmetatable(vector2(0, 0), {__tostring = function(v) return {} end})
      return tostring(vector2(1, 2))]=], "error: '__tostring' must return a string" },
  { [=[debug.setmetatable(mat2(), {__tostring = function(m) return "M" .. #m end})
      return tostring(mat3())]=], '"M3"' },
  { "tostring(vector2(0/0, 1/0)):match('^vec2%(%-?nan, inf%)$') ~= nil", "true" },
}
