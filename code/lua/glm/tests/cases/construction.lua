-- Diagonal matrices, plane projections, shears, scale-bias, and the
-- identity, orthogonality and scale tests.
return {
  { "glm.diagonal2x2(vec2(2, 3)), glm.diagonal2x3(vec2(2, 3)) == glm.diagonal2x2(vec2(2, 3))",
    "mat2x3((2.000000, 0.000000, 0.000000), (0.000000, 3.000000, 0.000000)), true" },
  { "glm.diagonal3x2(vec2(2, 3)), glm.diagonal4x4(vec4(1, 2, 3, 4))[4]",
    "mat3x2((2.000000, 0.000000), (0.000000, 3.000000), (0.000000, 0.000000)), vec4(0.000000, 0.000000, 0.000000, 4.000000)" },
  { [[local shapes = { "2x4", "3x3", "3x4", "4x2", "4x3" }
      local out = {}
      for _, s in ipairs(shapes) do
        local c, r = s:match("(%d)x(%d)")
        local n = math.min(tonumber(c), tonumber(r))
        local m = glm["diagonal" .. s](n == 2 and vec2(5, 6) or vec3(5, 6, 7))
        out[#out + 1] = #m .. "x" .. m[1].n .. ":" .. m[1][1] .. "," .. m[2][2]
      end
      return table.concat(out, " ")]], '"2x4:5.0,6.0 3x3:5.0,6.0 3x4:5.0,6.0 4x2:5.0,6.0 4x3:5.0,6.0"' },
  { "glm.diagonal3x3(vec2(1, 2))", "error: bad argument #1 to 'diagonal3x3' (vector3 expected, got vector)" },
  { "glm.diagonal3x3(quat(1, 0, 0, 0))", "error: bad argument #1 to 'diagonal3x3' (vector3 expected, got vector)" },
  { "local out = mat4() local r = glm.diagonal2x2(vec2(1, 2), out) return same_object(r, out), #out, out[1].n", "true, 2, 3" },
  -- plane projections
  { "glm.proj2D(mat3(), vec3(1, 0, 0)) == mat3(vec3(0, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1))", "true" },
  { "glm.allEqual(glm.proj2D(mat3(), vec3(0.6, 0.8, 5)), mat3(vec3(0.64, -0.48, 0), vec3(-0.48, 0.36, 0), vec3(0, 0, 1)), 1e-6)", "true" },
  { "glm.proj3D(mat4(), vec3(0, 0, 1)) == mat4(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 0, 0), vec4(0, 0, 0, 1))", "true" },
  { "glm.proj2D(mat4(), vec3(1, 0, 0))", "error: invalid matrix structure" },
  { "glm.proj3D(mat4(), vec2(1, 0))", "error: bad argument #2 to 'proj3D' (vector3 expected, got vector)" },
  -- shears: the two names of each 2D shear are one function
  { "local m = mat3(vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9)) return glm.shearX2D(m, 2)[2], glm.shearY2D(m, 2)[1]",
    "vec3(6.000000, 9.000000, 12.000000), vec3(9.000000, 12.000000, 15.000000)" },
  { "glm.shearX2D == glm.shearY, glm.shearY2D == glm.shearX", "true, true" },
  { "local h = glm.shearX3D(mat4(), 2, 3) return h[1], glm.shearY3D(mat4(), 2, 3)[2], glm.shearZ3D(mat4(), 2, 3)[3]",
    "vec4(1.000000, 2.000000, 3.000000, 0.000000), vec4(2.000000, 1.000000, 3.000000, 0.000000), vec4(2.000000, 3.000000, 1.000000, 0.000000)" },
  { "glm.shearX3D(mat3(), 1, 2)", "error: invalid matrix structure" },
  { "glm.shearZ3D(mat4(), 1)", "error: bad argument #3 to 'shearZ3D' (number expected, got no value)" },
  -- scale and bias
  { "glm.scaleBias(2, 5)", "mat4x4((2.000000, 0.000000, 0.000000, 0.000000), (0.000000, 2.000000, 0.000000, 0.000000), (0.000000, 0.000000, 2.000000, 0.000000), (5.000000, 5.000000, 5.000000, 1.000000))" },
  { "glm.scaleBias(mat4(), 2, 5) == glm.scaleBias(2, 5)", "true" },
  { "glm.scaleBias(mat4(vec4(1, 2, 3, 4), vec4(5, 6, 7, 8), vec4(9, 10, 11, 12), vec4(13, 14, 15, 16)), 2, 1)",
    "mat4x4((2.000000, 4.000000, 6.000000, 8.000000), (10.000000, 12.000000, 14.000000, 16.000000), (18.000000, 20.000000, 22.000000, 24.000000), (28.000000, 32.000000, 36.000000, 40.000000))" },
  { "local out = mat2() local r = glm.scaleBias(mat4(), 2, 5, out) return same_object(r, out), #out", "true, 4" },
  { "glm.scaleBias(mat3(), 2, 5)", "error: bad argument #1 to 'scaleBias' (number expected, got matrix)" },
  -- identity and orthogonality
  { "glm.isIdentity(mat4()), glm.isIdentity(mat2x3()), glm.isIdentity(mat2(2))", "true, true, false" },
  { "local m = mat3() m[1] = vec3(1, 1e-6, 0) return glm.isIdentity(m), glm.isIdentity(m, 1e-5), glm.isIdentity(m, false), glm.isIdentity(mat3(), false)",
    "false, true, false, true" },
  { "glm.isIdentity(mat2(0/0), 1), glm.isIdentity(mat2(), nil)", "false, true" },
  { "glm.isIdentity(quat(1, 0, 0, 0))", "error: bad argument #1 to 'isIdentity' (matrix expected, got vector)" },
  { "glm.isOrthogonal(glm.diagonal3x3(vec3(2, 3, 4))), glm.isOrthogonal(glm.mat3_cast(glm.angleAxis(0.7, vec3(0.6, 0, 0.8))), 1e-6)", "true, true" },
  { "glm.isOrthogonal(mat3x2(vec2(1, 0), vec2(0, 1), vec2(1, 1)))", "false" },
  { "glm.isOrthogonal(mat3x2(vec2(1, 1), vec2(0, 0), vec2(1, -1)))", "false" },
  { "glm.isOrthogonal(mat2x3(vec3(1, 0, 0), vec3(0, 1, 0)))", "true" },
  { "glm.isOrthogonal(quat(1, 0, 0, 0))", "error: bad argument #1 to 'isOrthogonal' (matrix expected, got vector)" },
  -- scale of a transform
  { "glm.extractScale(glm.diagonal3x3(vec3(2, 3, 4))), glm.extractScale(mat4(vec4(2, 0, 0, 0), vec4(0, 2, 0, 0), vec4(0, 0, 2, 0), vec4(9, 9, 9, 1)))",
    "vec3(2.000000, 3.000000, 4.000000), vec3(2.000000, 2.000000, 2.000000)" },
  { "glm.allEqual(glm.extractScale(glm.angleAxis(1, vec3(0, 1, 0))), vec3(1, 1, 1), 1e-6)", "true" },
  { "glm.hasUniformScale(mat3()), glm.hasUniformScale(mat3(), 0), glm.hasUniformScale(glm.diagonal3x3(vec3(1, 1, 2)), 0.5)", "true, false, false" },
  { "glm.extractScale(mat2())", "error: bad argument #1 to 'extractScale' (invalid matrix dimensions expected, got matrix)" },
  { "glm.hasUniformScale(vec3(1, 1, 1))", "error: bad argument #1 to 'hasUniformScale' (quat or matrix expected, got vector)" },
}
