-- Component tests, remainders and interpolation: the interval and class
-- tests, fmod's integer and float forms, atan2, saturate, every form of
-- lerp, the closest point of a segment, and the labels.
return {
  { "glm.closeBounded(1, 1, 2), glm.openBounded(1, 1, 2), glm.closeBounded(vec2(1, 5), vec2(0, 0), vec2(2, 2)), glm.openBounded(vec2(1, 2), vec2(0, 0), vec2(2, 2))",
    "true, false, vec2(1.000000, 0.000000), vec2(1.000000, 0.000000)" },
  { "glm.closeBounded(vec3(1, 1, 1), vec3(0, 0, 0), vec2(2, 2))", "error: bad argument #3 to 'closeBounded' (vector3 expected, got vector)" },
  { "glm.closeBounded(0/0, 0, 1), glm.closeBounded('1', true, 2)", "false, true" },
  { "glm.isdenormal(1e-310), glm.isdenormal(vec2(1e-40, 1)), glm.isdenormal(1e-40), glm.isfinite(1/0), glm.isfinite(0/0), glm.isfinite(vec3(1, 1/0, 0/0))",
    "true, vec2(1.000000, 0.000000), false, false, false, vec3(1.000000, 0.000000, 0.000000)" },
  { "glm.isfinite(quat(1, 0, 0, 0))", "error: bad argument #1 to 'isfinite' (number or vector expected, got vector)" },
  -- fmod: the integer remainder truncates
  { "glm.fmod(7, 3), glm.fmod(-7, 3), glm.fmod(5, -3), glm.fmod(math.mininteger, -1), glm.fmod(7, 3.0), glm.fmod(7.5, 2), glm.fmod(true, 2)",
    "1, -1, 2, 0, 1.0, 1.5, 1" },
  { "glm.fmod(7.0, 0) ~= glm.fmod(7.0, 0), glm.fmod(vec2(7, -7), vec2(3, 3)), glm.fmod(vec2(1, 1), vec2(0, 1)).x ~= glm.fmod(vec2(1, 1), vec2(0, 1)).x",
    "true, vec2(1.000000, -1.000000), true" },
  { "glm.fmod(7, 0)", "error: bad argument #2 to 'fmod' (zero)" },
  { "glm.fmod(7, nil)", "error: bad argument #1 to 'fmod' (integer expected, got number)" },
  -- atan2 and saturate
  { "glm.atan2(1, 0) == math.pi / 2, glm.atan2(vec2(1, 0), vec2(0, -1)), glm.saturate(-3), glm.saturate(7), glm.saturate(1), math.type(glm.saturate(1))",
    'true, vec2(1.570796, 3.141593), 0.0, 1.0, 1.0, "float"' },
  { "glm.atan2(vec2(1, 0), 1)", "error: bad argument #2 to 'atan2' (vector2 expected, got number)" },
  { "glm.saturate(vec3(-1, 0.5, 2))", "vec3(0.000000, 0.500000, 1.000000)" },
  -- lerp: numbers, a scalar or vector t, quats
  { "glm.lerp(0, 10, 1.5), glm.lerp(vec3(0, 0, 0), vec3(1, 2, 3), 2), glm.lerp(vec2(0, 0), vec2(10, 10), vec2(0.5, 0.25)), glm.lerp(vec2(0, 0), vec2(10, 10), '0.5')",
    "15.0, vec3(2.000000, 4.000000, 6.000000), vec2(5.000000, 2.500000), vec2(5.000000, 5.000000)" },
  { "glm.lerp(quat(1, 0, 0, 0), quat(0, 1, 0, 0), 0.5)", "quat(0.500000, {0.500000, 0.000000, 0.000000})" },
  { "glm.lerp(vec2(0, 0), vec2(10, 10), true)", "error: bad argument #3 to 'lerp' (vector2 expected, got boolean)" },
  { "glm.lerp(vec2(0, 0), vec2(10, 10))", "error: bad argument #3 to 'lerp' (vector2 expected, got no value)" },
  { "glm.lerp(quat(1, 0, 0, 0), vec4(0, 1, 0, 0), 0.5)", "error: bad argument #2 to 'lerp' (quat expected, got vector)" },
  { "glm.lerp({}, 1, 2)", "error: bad argument #1 to 'lerp' (vector or quat expected, got table)" },
  -- the closest point of a segment
  { "glm.closestPointOnLine(5, 0, 10), glm.closestPointOnLine(-1, 0, 10), glm.closestPointOnLine(20, 0, 10), glm.closestPointOnLine(5, 10, 0)",
    "5.0, 0.0, 10.0, 5.0" },
  { "glm.closestPointOnLine(vec3(5, 5, 0), vec3(0, 0, 0), vec3(10, 0, 0)), glm.closestPointOnLine(vec4(1, 1, 1, 1), vec4(0, 0, 0, 0), vec4(0, 0, 0, 4))",
    "vec3(5.000000, 0.000000, 0.000000), vec4(0.000000, 0.000000, 0.000000, 1.000000)" },
  { "local p = glm.closestPointOnLine(vec2(1, 1), vec2(2, 2), vec2(2, 2)) return p.x ~= p.x, p.y ~= p.y, glm.closestPointOnLine(1, 2, 2) ~= glm.closestPointOnLine(1, 2, 2)",
    "true, true, true" },
}
