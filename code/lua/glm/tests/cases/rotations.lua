-- Rotations and spherical interpolation: rotateX/Y/Z, every form of
-- rotate with its output position, the quat forms chosen by argument 2's
-- type, rotateFromTo's opposite branches, orientation and slerp.
return {
  { "glm.allEqual(glm.rotateX(vec3(0, 1, 0), math.pi / 2), vec3(0, 0, 1), 1e-6), glm.allEqual(glm.rotateY(vec4(0, 0, 1, 7), math.pi / 2), vec4(1, 0, 0, 7), 1e-6), glm.allEqual(glm.rotateZ(vec3(1, 0, 0), math.pi / 2), vec3(0, 1, 0), 1e-6)",
    "true, true, true" },
  { "glm.rotateX(quat(1, 0, 0, 0), 1)", "error: vector3 or vector4 expected" },
  { "glm.rotateZ(vec2(1, 0), 1)", "error: vector3 or vector4 expected" },
  -- the angle form, and its output matrix at 3
  { "glm.rotate(0, vec3(0, 0, 1)) == mat4(), glm.allEqual(glm.rotate(math.pi / 2, vec3(0, 0, 2)), glm.eulerAngleZ(math.pi / 2), 1e-6)", "true, true" },
  { "local out = mat2() local r = glm.rotate(0, vec3(1, 0, 0), out) return same_object(r, out), #out, out == mat4()", "true, 4, true" },
  { "glm.rotate(true, vec3(0, 0, 1)) == glm.rotate(1, vec3(0, 0, 1)), glm.rotate('0.5', vec3(0, 0, 1)) == glm.rotate(0.5, vec3(0, 0, 1))", "true, true" },
  { "glm.rotate(1, vec2(0, 1))", "error: bad argument #2 to 'rotate' (vector3 expected, got vector)" },
  { "glm.allEqual(glm.rotate(vec2(1, 0), math.pi / 2), vec2(0, 1), 1e-6)", "true" },
  { "local m = glm.rotate(mat3(), math.pi / 2) return glm.allEqual(m, mat3(vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1)), 1e-6), #glm.rotate(mat3(), 1, mat4())", "true, 3" },
  -- the 4x4 form writes into argument 4 only
  { [[local m, out, late = glm.translate(vec3(1, 2, 3)), mat3(), mat3()
      local r = glm.rotate(m, math.pi / 2, vec3(0, 0, 1), out)
      local s = glm.rotate(m, math.pi / 2, vec3(0, 0, 1), nil, late)
      return same_object(r, out), #out, same_object(s, late), #late, r[4], glm.allEqual(r, glm.mat_mul(m, glm.eulerAngleZ(math.pi / 2)), 1e-6)]],
    "true, 4, false, 3, vec4(1.000000, 2.000000, 3.000000, 1.000000), true" },
  { "glm.allEqual(glm.rotate(vec3(1, 0, 0), math.pi / 2, vec3(0, 0, 3)), vec3(0, 1, 0), 1e-6), glm.allEqual(glm.rotate(vec4(1, 0, 0, 9), math.pi / 2, vec3(0, 0, 1)), vec4(0, 1, 0, 9), 1e-6)",
    "true, true" },
  { "glm.rotate(vec3(1, 0, 0), 1, vec4(0, 0, 1, 0))", "error: bad argument #3 to 'rotate' (vector3 expected, got vector)" },
  { "glm.rotate(mat2(), 1)", "error: bad argument #1 to 'rotate' (matrix3x3 or matrix4x4 expected, got matrix)" },
  { "glm.rotate({})", "error: bad argument #1 to 'rotate' (vector or quat or matrix expected, got table)" },
  { "glm.rotate(nil, vec3(0, 0, 1))", "error: bad argument #1 to 'rotate' (vector or quat or matrix expected, got nil)" },
  -- quat forms by argument 2's type
  { "glm.allEqual(glm.rotate(quat(1, 0, 0, 0), math.pi, vec3(0, 0, 2)), quat(0, 0, 0, 1), 1e-6), glm.rotate(quat(1, 0, 0, 0), math.pi, vec3(0, 0, 1.0005)).z > 1.0004",
    "true, true" },
  { "local q = glm.angleAxis(math.pi / 2, vec3(0, 0, 1)) return glm.allEqual(glm.rotate(q, vec3(1, 0, 0)), vec3(0, 1, 0), 1e-6), glm.allEqual(glm.rotate(q, vec4(1, 0, 0, 5)), vec4(0, 1, 0, 5), 1e-6), glm.rotate(q, 1.5, vec3(0, 0, 1)) ~= q",
    "true, true, true" },
  { "glm.rotate(quat(1, 0, 0, 0), '1.5', vec3(0, 0, 1))", "error: quat-rotate expects: {quat, angle:radians, axis:vec3}, {quat, dir:vec3}, {quat, point:vec4}" },
  { "glm.rotate(quat(1, 0, 0, 0), true, vec3(0, 0, 1))", "error: quat-rotate expects: {quat, angle:radians, axis:vec3}, {quat, dir:vec3}, {quat, point:vec4}" },
  { "glm.rotate(quat(1, 0, 0, 0), 1)", "error: bad argument #3 to 'rotate' (vector3 expected, got no value)" },
  -- rotateFromTo and orientation
  { "glm.allEqual(glm.rotateFromTo(vec3(1, 0, 0), vec3(-1, 0, 0)), quat(0, 0, 1, 0), 1e-6), glm.allEqual(glm.rotateFromTo(vec3(0, 0, 1), vec3(0, 0, -1)), quat(0, 0, -1, 0), 1e-6)",
    "true, true" },
  { "glm.allEqual(glm.rotate(glm.rotateFromTo(vec3(2, 0, 0), vec3(0, 3, 0)), vec3(1, 0, 0)), vec3(0, 1, 0), 1e-6), glm.rotateFromTo(vec3(0, 0, 0), vec3(1, 0, 0)).w ~= glm.rotateFromTo(vec3(0, 0, 0), vec3(1, 0, 0)).w",
    "true, true" },
  { "glm.rotateFromTo(vec3(1, 0, 0), vec2(1, 0))", "error: bad argument #2 to 'rotateFromTo' (vector3 expected, got vector)" },
  { "glm.orientation(vec3(0, 0, 1), vec3(0, 0, 1)) == mat4(), glm.orientation(vec3(0, 0, 1), vec3(0, 0, 1 + 2^-23)) == mat4()", "true, true" },
  { "local m = glm.orientation(vec3(1, 0, 0), vec3(0, 0, 1)) return glm.allEqual(glm.transformDir(m, vec3(0, 0, 1)), vec3(1, 0, 0), 1e-6)", "true" },
  { "local out = mat2() return same_object(glm.orientation(vec3(1, 0, 0), vec3(0, 1, 0), out), out)", "true" },
  -- slerp
  { "glm.slerp(vec3(1, 0, 0), vec3(0, 1, 0), 0.5), glm.slerp(vec2(0.6, 0.8), vec2(0.6, 0.8), 0.3), glm.slerp(1, 1, 0.3)",
    "vec3(0.707107, 0.707107, 0.000000), vec2(0.600000, 0.800000), 1.0" },
  { [[local a, b = glm.angleAxis(0.2, vec3(0, 0, 1)), glm.angleAxis(1.0, vec3(0, 0, 1))
      return glm.allEqual(glm.slerp(a, -b, 0.5), glm.angleAxis(0.6, vec3(0, 0, 1)), 1e-6), glm.allEqual(glm.slerp(vec2(1, 0), vec2(-0.6, -0.8), 0), vec2(1, 0), 1e-6)]],
    "true, true" },
  { "glm.slerp(quat(1, 0, 0, 0), vec4(1, 0, 0, 0), 0.5)", "error: bad argument #2 to 'slerp' (quat expected, got vector)" },
  { "glm.slerp(mat2(), 1, 1)", "error: bad argument #1 to 'slerp' (vector or quat expected, got matrix)" },
  { "glm.slerp(vec2(1, 0), vec2(0, 1))", "error: bad argument #3 to 'slerp' (number expected, got no value)" },
}
