-- float_distance, next_float and prev_float: double precision for
-- numbers, single precision per component, counts and the walk's ends.
return {
  { "glm.float_distance(0, 1), glm.float_distance(1, 1), glm.float_distance(1, glm.next_float(1))", "4607182418800017408, 0, 1" },
  { "glm.float_distance(vec2(0, 1), vec2(1, 1))", "vec2(1065353216.000000, 0.000000)" },
  { "glm.float_distance(vec2(0, 1), 1)", "error: bad argument #2 to 'float_distance' (vector2 expected, got number)" },
  { "glm.float_distance(1)", "error: bad argument #2 to 'float_distance' (number expected, got no value)" },
  { "glm.float_distance(-0.0, 0.0) == math.mininteger", "true" },
  { "glm.next_float(1) == 1 + 2^-52, glm.next_float(vec2(1, 0)).x == 1 + 2^-23, glm.next_float(vec2(1, 0)).y == 2^-149", "true, true, true" },
  { "glm.next_float(1, 0), glm.next_float(1, -5), glm.next_float(1, 2.7) == 1 + 2^-51", "1.0, 1.0, true" },
  { "local v = glm.next_float(vec2(1, 1), vec2(1, 2)) return v.x == 1 + 2^-23, v.y == 1 + 2^-22", "true, true" },
  { "glm.next_float(vec2(1, 1), 2.0)", "error: bad argument #2 to 'next_float' (vector2 expected, got number)" },
  { "glm.next_float(vec2(1, 1), 2) == glm.next_float(glm.next_float(vec2(1, 1)))", "true" },
  { "glm.next_float(1/0), glm.next_float(-1/0) == -1.7976931348623157e308, glm.next_float(1.7976931348623157e308, 5)",
    "1.7976931348623157e+308, true, 1.7976931348623157e+308" },
  { "glm.prev_float(1), glm.prev_float(0) == 5e-324, glm.prev_float(-1), glm.prev_float(2.2250738585072014e-308)",
    "0.99999999999999989, true, -0.99999999999999989, 2.2250738585072014e-308" },
  { "local v = glm.prev_float(vec2(1, 0)) return v.x == 1 - 2^-24, v.y == 2^-149", "true, true" },
  -- a walk upward across zero: -0.0 once, then the smallest subnormal
  { "local x = glm.next_float(-5e-324) return 1 / x, glm.next_float(-5e-324, 2) == 5e-324", "-inf, true" },
  { "glm.next_float(0/0) ~= glm.next_float(0/0), glm.prev_float(1, 2^31 - 1) == 2.2250738585072014e-308 or glm.prev_float(1, 2^31 - 1) > 0", "true, true" },
  -- a huge count answers at once and agrees with step-by-step walking
  { "local x = glm.next_float(1.5, 1000000) local y = 1.5 for i = 1, 1000000 do y = glm.next_float(y) end return x == y", "true" },
  { "local x = glm.prev_float(vec3(-3, 1e-40, 7), 100000) local y = vec3(-3, 1e-40, 7) for i = 1, 100000 do y = glm.prev_float(y) end return x == y", "true" },
  { "glm.next_float(quat(1, 0, 0, 0))", "error: bad argument #1 to 'next_float' (number or vector expected, got vector)" },
  { "glm.prev_float(1, 'x')", "error: bad argument #2 to 'prev_float' (number expected, got string)" },
}
