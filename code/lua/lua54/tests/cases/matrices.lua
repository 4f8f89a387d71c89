-- Matrix columns: reads, stores, appends, drops, traversal, calls and
-- equality.
return {
  { "mat4()[2]", "vec4(0.000000, 1.000000, 0.000000, 0.000000)" },
  { "mat3x2()[3]", "vec2(0.000000, 0.000000)" },
  { "mat2x3()[1]", "vec3(1.000000, 0.000000, 0.000000)" },
  { "mat4()[1.7]", "vec4(1.000000, 0.000000, 0.000000, 0.000000)" },
  { "local m = mat4() return m[0]", "error: attempt to index a matrix value (local 'm')" },
  { "local m = mat4() return m[#m + 1]", "error: attempt to index a matrix value (local 'm')" },
  { "local m = mat4() return m.x", "error: attempt to index a matrix value (local 'm')" },
  { "local m = mat4() local k = 2^32 + 1 return m[k]", "error: attempt to index a matrix value (local 'm')" },
  -- a column is a copy
  { "local m = mat2() local c = m[1] m[1] = vector2(5, 5) return c, m[1]",
    "vec2(1.000000, 0.000000), vec2(5.000000, 5.000000)" },
  -- raw stores raise their own messages
  { "local m = mat3x4() rawset(m, #m + 1, vector4(1, 2, 3, 4)) return #m, m[4]", "4, vec4(1.000000, 2.000000, 3.000000, 4.000000)" },
  { "local m = mat3x4() rawset(m, #m + 1, vector3(1, 2, 3))", "error: invalid matrix dimension" },
  { "local m = mat4() rawset(m, #m + 1, vector4(1, 2, 3, 4))", "error: invalid matrix dimension" },
  { "local m = mat3() rawset(m, #m, nil) return #m", "2" },
  { "local m = mat2() rawset(m, #m, nil)", "error: matrix must have at least two columns" },
  { "local m = mat3() rawset(m, 1, nil)", "error: matrix must have at least two columns" },
  { "local m = mat3() rawset(m, 1, 'x')", "error: attempt to set a matrix value with an incorrect index" },
  { "local m = mat3() rawset(m, 'a', vector3(1, 2, 3))", "error: attempt to index a matrix value" },
  -- stores through the interpreter fall back to __newindex, else the index error
  { "local m = mat3x4() m[4] = vector4(1, 1, 1, 1) return #m", "4" },
  { "local m = mat4() m[5] = vector4(1, 1, 1, 1)", "error: attempt to index a matrix value (local 'm')" },
  { "local m = mat4() m.x = vector4(1, 1, 1, 1)", "error: attempt to index a matrix value (local 'm')" },
  { [=[local log = {} debug.setmetatable(mat2(), {__newindex = function(m, k, v) log[#log + 1] = k end})
      local m = mat2() m[7] = vector2(1, 1) m[1] = vector2(3, 3) m.y = 1 return #log, log[1], log[2], m[1]]=],
    '2, 7, "y", vec2(3.000000, 3.000000)' },
  { "local m = mat4() m[1] = quat(90, vector3(0, 0, 1)) return m[1]",
    "vec4(0.000000, 0.000000, 0.707107, 0.707107)" },
  { "local m = mat2() m[2] = nil return #m", "error: attempt to index a matrix value (local 'm')" },
  -- the row count never changes through a column store
  { "local m = mat2x3() rawset(m, 3, vector3(1, 2, 3)) return #m, m[3]", "3, vec3(1.000000, 2.000000, 3.000000)" },
  { "#mat2x4(), rawlen(mat3x2())", "2, 3" },
  -- calls and traversal give the columns
  { "mat2x3()()", "vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { "local n = 0 for k, c in pairs(mat3x2()) do n = n + k end return n", "6" },
  { "next(mat2(), 2), next(mat2(), 1)", "nil, 2, vec2(0.000000, 1.000000)" },
  -- equality: shapes first, then live elements; no identity shortcut
  { "mat2x3() == mat3x2()", "false" },
  { "mat4() == mat4()", "true" },
  { "mat3x3() == mat4(mat3x3())", "false" },
  { "local m = mat2(0/0) return m == m, rawequal(m, m)", "false, false" },
  { "local m = mat2(0) m[1] = vector2(-0.0, 0) return m == mat2(0)", "true" },
  { [=[debug.setmetatable(mat2(), {__eq = function() return true end})
      local m = mat2(0/0) return m == m, rawequal(m, m)]=], "true, false" },
  { [=[debug.setmetatable(mat2(), {__index = function(m, k) return "meta " .. tostring(k) end})
      local m = mat2() return m[1], m[3], m.x]=], 'vec2(1.000000, 0.000000), "meta 3", "meta x"' },
}
