-- Norms, squared measures and orthonormalisation: the aliases, the one-
-- and two-vector norms, lxNorm's two forms, triangleNormal, normalizeDot,
-- both forms of orthonormalize with its output matrix, orthonormalize3.
return {
  { "glm.distance2(1, 4), glm.distanceSquared(vec2(0, 0), vec2(3, 4)), glm.distance_squared_to == glm.distance2, glm.distanceSquared == glm.distance2",
    "9.0, 25.0, true, true" },
  { "glm.length2(3), math.type(glm.length2(3)), glm.sqrMagnitude(vec3(1, 2, 2)), glm.lengthSquared(vec4(1, 1, 1, 1)), glm.length_squared == glm.length2, glm.sqrLength == glm.length2",
    '9.0, "float", 9.0, 4.0, true, true' },
  { "glm.length2(quat(1, 0, 0, 0))", "error: bad argument #1 to 'length2' (number or vector expected, got vector)" },
  { "glm.distance2(vec2(0, 0), vec3(1, 1, 1))", "error: bad argument #2 to 'distance2' (vector2 expected, got vector)" },
  { "glm.l1Norm(vec3(1, -2, 3)), glm.l1Norm(vec3(0, 0, 0), vec3(1, -2, 3)), glm.l1Norm(vec3(1, -2, 3), nil)", "6.0, 6.0, 6.0" },
  { "glm.l2Norm(vec3(2, 3, 6)), glm.l2Norm(vec3(1, 1, 1), vec3(3, 4, 7)), glm.lMaxNorm(vec3(1, -5, 3)), glm.lMaxNorm(vec3(1, 1, 1), vec3(0, 4, 1))",
    "7.0, 7.0, 5.0, 3.0" },
  { "glm.l1Norm(vec2(1, 1))", "error: bad argument #1 to 'l1Norm' (vector3 expected, got vector)" },
  { "glm.l2Norm(vec3(1, 1, 1), 2)", "error: bad argument #2 to 'l2Norm' (vector3 expected, got number)" },
  -- lxNorm: two vectors and a depth when argument 2 is a vector3, else one vector and its depth
  { "glm.lxNorm(vec3(0, 0, 0), vec3(3, 4, 0), 2), glm.lxNorm(vec3(0, 0, 0), vec3(3, 4, 0), 1), glm.lxNorm(vec3(0, 0, 0), vec3(3, 4, 0), 0), glm.lxNorm(vec3(3, 4, 0), 2)",
    "5.0, 7.0, inf, 5.0" },
  { "glm.lxNorm(vec3(3, 4, 0))", "error: bad argument #2 to 'lxNorm' (number expected, got no value)" },
  { "glm.lxNorm(vec3(0, 0, 0), vec3(3, 4, 0), '2.5')", "error: bad argument #3 to 'lxNorm' (number has no integer representation)" },
  { "glm.triangleNormal(vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "vec3(0.000000, 0.000000, 1.000000)" },
  { "glm.triangleNormal(vec3(0, 0, 0), vec3(1, 0, 0))", "error: bad argument #3 to 'triangleNormal' (vector3 expected, got no value)" },
  { "glm.normalizeDot(vec2(1, 0), vec2(0, 1)), glm.normalizeDot(vec2(2, 0), vec2(3, 0)), glm.normalizeDot(3, -2), glm.normalizeDot(0, 1) ~= glm.normalizeDot(0, 1)",
    "0.0, 1.0, -1.0, true" },
  { "math.abs(glm.fastNormalizeDot(vec2(2, 0), vec2(3, 0)) - 0.99885833) < 1e-7, glm.fastNormalizeDot(3, -2)", "true, -1.0" },
  { "glm.orthonormalize(vec3(1, 1, 0), vec3(1, 0, 0))", "vec3(0.000000, 1.000000, 0.000000)" },
  { "glm.orthonormalize(mat3()) == mat3(), glm.orthonormalize(mat3(vec3(2, 0, 0), vec3(1, 1, 0), vec3(1, 1, 1))) == mat3()", "true, true" },
  { [[local m, out = mat3(vec3(2, 0, 0), vec3(1, 1, 0), vec3(1, 1, 1)), mat2x4()
      local r = glm.orthonormalize(m, out)
      return same_object(r, out), #out, out[1].n, m[1].x, glm.orthonormalize(m, 5) == mat3()]], "true, 3, 3, 2.0, true" },
  { "glm.orthonormalize(mat4())", "error: bad argument #1 to 'orthonormalize' (vector3 or matrix3x3 expected, got matrix)" },
  { "glm.orthonormalize(vec2(1, 0), vec2(0, 1))", "error: bad argument #1 to 'orthonormalize' (vector3 or matrix3x3 expected, got vector)" },
  { "glm.orthonormalize(vec3(1, 0, 0), vec2(0, 1))", "error: bad argument #2 to 'orthonormalize' (vector3 expected, got vector)" },
  { "glm.orthonormalize3(vec3(2, 0, 0), vec3(1, 1, 0))", "vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { "glm.orthonormalize3(vec3(2, 0, 0), vec3(1, 1, 0), vec3(1, 1, 1))",
    "vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000), vec3(0.000000, 0.000000, 1.000000)" },
  { "select('#', glm.orthonormalize3(vec3(2, 0, 0), vec3(1, 1, 0), 5)), glm.orthonormalize3(vec3(0, 0, 0), vec3(1, 0, 0)).x ~= 0", "2, true" },
}
