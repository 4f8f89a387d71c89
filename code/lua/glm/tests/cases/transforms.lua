-- Transforming directions and points through every accepted matrix shape
-- and quats, the perspective division, scale, translate and trs with
-- their output matrices and labels.
return {
  { "local m = glm.translate(vec3(1, 2, 3)) return glm.transformPos(m, vec3(0, 0, 0)), glm.transformDir(m, vec3(0, 0, 0))",
    "vec3(1.000000, 2.000000, 3.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { [[local m = mat4(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 2), vec4(0, 0, 0, 1))
      return glm.transformPos(m, vec3(1, 2, 3)), glm.transformPosPerspective(m, vec3(1, 2, 3))]],
    "vec3(1.000000, 2.000000, 3.000000), vec3(0.142857, 0.285714, 0.428571)" },
  { [[local m43 = mat4x3(vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), vec3(5, 6, 7))
      local m34 = mat3x4(vec4(2, 0, 0, 9), vec4(0, 2, 0, 9), vec4(0, 0, 2, 9))
      return glm.transformPos(m43, vec3(1, 1, 1)), glm.transformDir(m43, vec3(1, 1, 1)), glm.transformPos(m34, vec3(1, 2, 3)), glm.transformDir(mat3(2), vec3(1, 2, 3))]],
    "vec3(6.000000, 7.000000, 8.000000), vec3(1.000000, 1.000000, 1.000000), vec3(2.000000, 4.000000, 6.000000), vec3(2.000000, 4.000000, 6.000000)" },
  { "glm.transformDir(quat(1, 0, 0, 0), vec3(1, 2, 3)), glm.allEqual(glm.transformPos(glm.angleAxis(math.pi / 2, vec3(0, 0, 1)), vec3(1, 0, 0)), vec3(0, 1, 0), 1e-6)",
    "vec3(1.000000, 2.000000, 3.000000), true" },
  { "local m = mat4() m[4] = vec4(0/0, 0, 0, 1) local d = glm.transformDir(m, vec3(1, 0, 0)) return d.x ~= d.x", "true" },
  { "glm.transformDir(mat2(), vec3(1, 0, 0))", "error: bad argument #1 to 'transformDir' (invalid matrix dimensions expected, got matrix)" },
  { "glm.transformPos(vec3(1, 0, 0), vec3(1, 0, 0))", "error: bad argument #1 to 'transformPos' (quat or matrix expected, got vector)" },
  { "glm.transformPos(mat4(), vec4(1, 0, 0, 1))", "error: bad argument #2 to 'transformPos' (vector3 expected, got vector)" },
  { "glm.transformPosPerspective(mat3(), vec3(1, 0, 0))", "error: invalid matrix structure" },
  { "glm.transformPosPerspective(mat4(), 1)", "error: bad argument #2 to 'transformPosPerspective' (vector3 expected, got number)" },
  -- scale and translate
  { "glm.scale(vec3(2, 3, 4)) == mat4(vec4(2, 0, 0, 0), vec4(0, 3, 0, 0), vec4(0, 0, 4, 0), vec4(0, 0, 0, 1)), glm.translate(vec3(1, 2, 3))[4]",
    "true, vec4(1.000000, 2.000000, 3.000000, 1.000000)" },
  { "local out = mat3() local r = glm.scale(vec3(2, 3, 4), out) return same_object(r, out), #out", "true, 4" },
  { "glm.scale(mat3(), vec2(2, 3)), glm.translate(mat3(), vec2(2, 3))",
    "mat3x3((2.000000, 0.000000, 0.000000), (0.000000, 3.000000, 0.000000), (0.000000, 0.000000, 1.000000)), mat3x3((1.000000, 0.000000, 0.000000), (0.000000, 1.000000, 0.000000), (2.000000, 3.000000, 1.000000))" },
  { "glm.translate(glm.scale(vec3(2, 2, 2)), vec3(1, 0, 0))[4], glm.scale(glm.translate(vec3(1, 0, 0)), vec3(2, 3, 4))[2]",
    "vec4(2.000000, 0.000000, 0.000000, 1.000000), vec4(0.000000, 3.000000, 0.000000, 0.000000)" },
  { "local keep = { 1 } local r = glm.translate(mat4(), vec3(1, 2, 3), keep) return #keep, r[4]", "1, vec4(1.000000, 2.000000, 3.000000, 1.000000)" },
  { "glm.scale(mat2(), vec2(1, 1))", "error: bad argument #1 to 'scale' (vector3 expected, got matrix)" },
  { "glm.translate(mat2(), vec2(1, 1))", "error: bad argument #1 to 'translate' (vector3 or symmetric matrix expected, got matrix)" },
  { "glm.scale(mat3(), vec3(1, 1, 1))", "error: bad argument #2 to 'scale' (vector2 expected, got vector)" },
  { "glm.translate(mat4(), vec2(1, 1))", "error: bad argument #2 to 'translate' (vector3 expected, got vector)" },
  -- trs
  { "glm.trs(vec3(1, 2, 3), quat(1, 0, 0, 0), vec3(1, 1, 1)) == glm.translate(vec3(1, 2, 3))", "true" },
  { [[local t, r, s = vec3(1, 2, 3), glm.angleAxis(0.7, vec3(0, 1, 0)), vec3(2, 3, 4)
      local want = glm.mat_mul(glm.mat_mul(glm.translate(t), glm.mat4_cast(r)), glm.scale(s))
      local out = mat2()
      return glm.allEqual(glm.trs(t, r, s), want, 1e-5), same_object(glm.trs(t, r, s, out), out), glm.isNormalized(mat3(glm.trs(vec3(0, 0, 0), quat(1, 1, 0, 0), vec3(1, 1, 1))))]],
    "true, true, false" },
  { "glm.trs(vec3(1, 2, 3), vec4(1, 0, 0, 0), vec3(1, 1, 1))", "error: bad argument #2 to 'trs' (quat expected, got vector)" },
  { "glm.trs(vec3(1, 2, 3), quat(1, 0, 0, 0))", "error: bad argument #3 to 'trs' (vector3 expected, got no value)" },
}
