-- Ordering comparisons on numbers, vectors and quats, the unsigned ult and
-- ulte, and all, any and not_.
return {
  { "glm.lessThan(vec2(1, 5), vec2(2, 2)), glm.lessThan(1, 2), glm.lessThan('1', 0)", "vec2(1.000000, 0.000000), true, false" },
  { "glm.greaterThan(vec3(1, 2, 3), vec3(3, 2, 1)), glm.greaterThanEqual(vec3(1, 2, 3), vec3(3, 2, 1)), glm.lessThanEqual(vec3(1, 2, 3), vec3(3, 2, 1))",
    "vec3(0.000000, 0.000000, 1.000000), vec3(0.000000, 1.000000, 1.000000), vec3(1.000000, 1.000000, 0.000000)" },
  { "local nan = 0/0 return glm.greaterThan(vec2(nan, 1), vec2(0, 0)), glm.lessThanEqual(vec2(nan, 1), vec2(0, 0)), glm.lessThan(nan, 1)",
    "vec2(0.000000, 1.000000), vec2(0.000000, 0.000000), false" },
  { "glm.greaterThan(quat(2, 0, 0, 0), quat(1, 0, 0, 0)), glm.lessThan(quat(1, 0, 0, 1), quat(1, 0, 0, 2))",
    "vec4(1.000000, 0.000000, 0.000000, 0.000000), vec4(0.000000, 0.000000, 0.000000, 1.000000)" },
  { "glm.isgreater == glm.greaterThan, glm.isgreaterequal == glm.greaterThanEqual, glm.isless == glm.lessThan, glm.islessequal == glm.lessThanEqual",
    "true, true, true, true" },
  { "glm.lessThan(vec2(1, 2), vec3(1, 2, 3))", "error: bad argument #2 to 'lessThan' (vector2 expected, got vector)" },
  { "glm.lessThan(quat(1, 0, 0, 0), vec4(1, 0, 0, 0))", "error: bad argument #2 to 'lessThan' (quat expected, got vector)" },
  { "glm.greaterThan({}, 1)", "error: bad argument #1 to 'greaterThan' (vector or quat expected, got table)" },
  { "glm.lessThan(1, 'x')", "error: bad argument #2 to 'lessThan' (number expected, got string)" },
  -- unsigned: -1 is the largest value
  { "glm.ult(-1, 0), glm.ult(0, -1), glm.ulte(5, 5), glm.ult(2^63, -1)", "false, true, true, true" },
  { "glm.ult(vec2(-1, 1), vec2(0, 2)), glm.ulte(vec2(3, 3), vec2(3, 2))", "vec2(0.000000, 1.000000), vec2(1.000000, 0.000000)" },
  { "glm.ult(quat(1, 0, 0, 0), quat(1, 0, 0, 0))", "error: bad argument #1 to 'ult' (number or vector expected, got vector)" },
  -- reductions
  { "glm.all(vec3(1, 0, 1)), glm.any(vec3(1, 0, 1)), glm.not_(vec3(1, 0, 1))", "false, true, vec3(0.000000, 1.000000, 0.000000)" },
  { "local nan = 0/0 return glm.all(vec2(nan, 2)), glm.not_(vec2(nan, 0)), glm.any(vec4(0, 0, 0, 0))", "true, vec2(0.000000, 1.000000), false" },
  { "glm.all(false), glm.all(0), glm.not_(false), glm.not_(0), glm.any('x'), glm.all(true)", "false, true, true, false, true, true" },
  { "glm.all(quat(1, 1, 1, 1))", "error: bad argument #1 to 'all' (number or vector expected, got vector)" },
  { "glm.not_(nil)", "error: bad argument #1 to 'not_' (number or vector expected, got nil)" },
}
