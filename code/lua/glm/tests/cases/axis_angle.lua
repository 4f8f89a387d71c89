-- Axis-angle conversions, interpolation, major order and the adjugate.
return {
  { [=[local m = glm.axisAngleMatrix(vec3(0, 0, 2), math.pi / 2)
      return glm.allEqual(m[1], vec4(0, 1, 0, 0), 1e-6), glm.allEqual(m[2], vec4(-1, 0, 0, 0), 1e-6), m[3], m[4]]=],
    "true, true, vec4(0.000000, 0.000000, 1.000000, 0.000000), vec4(0.000000, 0.000000, 0.000000, 1.000000)" },
  { "glm.axisAngleMatrix(vec4(0, 0, 1, 0), 1)", "error: bad argument #1 to 'axisAngleMatrix' (vector3 expected, got vector)" },
  { "glm.axisAngleMatrix(vec3(0, 0, 1))", "error: bad argument #2 to 'axisAngleMatrix' (number expected, got no value)" },
  { "glm.axisAngle(mat4())", "vec3(1.000000, 0.000000, 0.000000), 0.0" },
  { "local a, t = glm.axisAngle(glm.axisAngleMatrix(vec3(0, 0, 1), 1)) return glm.allEqual(a, vec3(0, 0, 1), 1e-5), math.abs(t - 1) < 1e-5",
    "true, true" },
  { "local a, t = glm.axisAngle(mat4(vec4(-1, 0, 0, 0), vec4(0, -1, 0, 0), vec4(0, 0, 1, 0), vec4(0, 0, 0, 1))) return a, t",
    "vec3(0.000000, 0.000000, 1.000000), 3.1415927410125732" },
  { "glm.axisAngle(mat3())", "error: invalid matrix structure" },
  { "local m = glm.mat4_cast(glm.angleAxis(0.5, vec3(1, 0, 0))) m[4] = vec4(5, 6, 7, 1) local r = glm.extractMatrixRotation(m) return r[4], r[2] == m[2]",
    "vec4(0.000000, 0.000000, 0.000000, 1.000000), true" },
  { [[local m1 = glm.mat4_cast(glm.angleAxis(0.5, vec3(0, 0, 1))) m1[4] = vec4(1, 2, 3, 1)
      local m2 = glm.mat4_cast(glm.angleAxis(1.5, vec3(0, 0, 1))) m2[4] = vec4(5, 6, 7, 1)
      local a, b, h = glm.interpolate(m1, m2, 0), glm.interpolate(m1, m2, 1), glm.interpolate(m1, m2, 0.5)
      return glm.allEqual(a, m1, 1e-5), b[4], glm.allEqual(h, (function() local m = glm.mat4_cast(glm.angleAxis(1, vec3(0, 0, 1))) m[4] = vec4(3, 4, 5, 1) return m end)(), 1e-5)]],
    "true, vec4(5.000000, 6.000000, 7.000000, 1.000000), true" },
  { "glm.interpolate(mat4(), mat3(), 0.5)", "error: invalid matrix structure" },
  { "glm.interpolate(mat4(), mat4())", "error: bad argument #3 to 'interpolate' (number expected, got no value)" },
  -- major order
  { "glm.colMajor2(vec2(1, 2), vec2(3, 4)), glm.rowMajor2(vec2(1, 2), vec2(3, 4))",
    "mat2x2((1.000000, 2.000000), (3.000000, 4.000000)), mat2x2((1.000000, 3.000000), (2.000000, 4.000000))" },
  { [[local m = mat3(vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9))
      local c = glm.colMajor3(m) return glm.rowMajor3(m) == glm.transpose(m), c == m, same_object(c, m)]], "true, true, false" },
  { "glm.rowMajor4(vec4(1, 2, 3, 4), vec4(5, 6, 7, 8), vec4(9, 10, 11, 12), vec4(13, 14, 15, 16))[1]", "vec4(1.000000, 5.000000, 9.000000, 13.000000)" },
  { "glm.colMajor3(vec3(1, 2, 3), vec3(4, 5, 6))", "error: bad argument #3 to 'colMajor3' (vector3 expected, got no value)" },
  { "glm.colMajor2(vec3(1, 2, 3), vec3(1, 2, 3))", "error: invalid matrix structure" },
  { "glm.colMajor2(mat3())", "error: invalid matrix structure" },
  { "glm.colMajor(vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9)) == glm.colMajor3(vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9)), glm.rowMajor(mat2(vec2(1, 2), vec2(3, 4)))",
    "true, mat2x2((1.000000, 3.000000), (2.000000, 4.000000))" },
  { "local out = mat2() local r = glm.colMajor(vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9), out) return same_object(r, out), #out, out[3]",
    "true, 3, vec3(7.000000, 8.000000, 9.000000)" },
  { "glm.colMajor(mat3x2())", "error: bad argument #1 to 'colMajor' (vector or matrix expected, got matrix)" },
  { "glm.rowMajor(quat(1, 0, 0, 0))", "error: bad argument #1 to 'rowMajor' (vector or matrix expected, got vector)" },
  { "glm.colMajor(3)", "error: bad argument #1 to 'colMajor' (vector or matrix expected, got number)" },
  -- adjugate
  { "glm.adjugate(mat2(vec2(1, 2), vec2(3, 4)))", "mat2x2((4.000000, -2.000000), (-3.000000, 1.000000))" },
  { [[local ok = 0
      for _, m in ipairs({ mat3(vec3(2, 1, 0), vec3(0, 3, 1), vec3(1, 0, 4)), mat4(vec4(2, 1, 0, 1), vec4(0, 3, 1, 0), vec4(1, 0, 4, 2), vec4(0, 1, 0, 1)) }) do
        if glm.allEqual(glm.mat_mul(m, glm.adjugate(m)), glm.mat_mul(glm.determinant(m), glm.identity(#m, #m)), 1e-4) then ok = ok + 1 end
      end
      return ok]], "2" },
  { "glm.adjugate(mat2x3())", "error: bad argument #1 to 'adjugate' (symmetric matrix expected, got matrix)" },
}
