-- Kinds of value, their type names and the per-type metatables.
return {
  { "_VERSION", '"Orbicle 5.4"' },
  { "type(vector2(1, 2)), type(vector3(1, 2, 3)), type(vector4(1, 2, 3, 4))",
    '"vector2", "vector3", "vector4"' },
  { "type(quat()), type(mat4()), type(1), type(1.5)", '"quat", "matrix", "number", "number"' },
  -- vectors of different dimensions or kinds never compare equal
  { "vector3(1, 2, 3) == vector4(1, 2, 3, 0)", "false" },
  { "quat(1, 2, 3, 4) == vector4(2, 3, 4, 1)", "false" },
  { "vector2(1, 2) == 1", "false" },
  -- dropped components leave no trace
  { "vector2(vector4(1, 2, 3, 4)) == vector2(1, 2)", "true" },
  { "tostring(vector2(vector4(1, 2, 3, 4)))", '"vec2(1.000000, 2.000000)"' },
  { "local t = {[vector2(vector4(1, 2, 3, 4))] = 1} return t[vector2(1, 2)]", "1" },
  -- numbers stored into a vector are rounded to single precision
  { "vector2(0.1, 0).x", "0.10000000149011612" },
  { "vector2(16777217, 0).x", "16777216.0" },
  -- a new matrix is a 4x4 identity
  { "#mat4(), mat4()[1], mat4()[4]",
    "4, vec4(1.000000, 0.000000, 0.000000, 0.000000), vec4(0.000000, 0.000000, 0.000000, 1.000000)" },
  -- messages name every vector kind "vector"
  { "quat() < quat()", "error: attempt to compare two vector values" },
  { "local q = quat() return q.x.y", "error: attempt to index a number value (field 'x')" },
  { "local m = mat2() return m + {}", "error: attempt to perform unsupported operation on a matrix value (local 'm')" },
  { "local q = quat() return q[0]", "error: attempt to index a vector value (local 'q')" },
  { "local t = {} return t < vector2(1, 1)", "error: attempt to compare table with vector" },
  -- every vector, quaternion and matrix is true
  { "not not vector2(0, 0), not not quat(0, 0, 0, 0), not not mat2()", "true, true, true" },
  -- one metatable for all vector kinds, another for matrices
  { [=[debug.setmetatable(vector3(0, 0, 0), {__index = {tag = "v"}})
      return vector2(1, 1).tag, quat().tag, getmetatable(vector4(1, 1, 1, 1)) == getmetatable(vector2(0, 0)), getmetatable(mat2())]=],
    '"v", "v", true, nil' },
}
