-- Comparison within a tolerance: the strict tests, the defaults of each
-- precision, an explicit nil tolerance, NaN, the aliases and the labels.
return {
  { "glm.epsilonEqual(1, 1), glm.epsilonEqual(0.1 + 0.2, 0.3), glm.epsilonEqual(1, 1 + 2^-52), glm.epsilonNotEqual(1, 1 + 2^-52)",
    "true, true, false, true" },
  { "glm.epsilonEqual(1, 2, 1), glm.epsilonNotEqual(1, 2, 1), glm.epsilonEqual(1, 1, 0), glm.epsilonNotEqual(1, 1, 0), glm.epsilonEqual(1, 1.5, nil)",
    "false, true, false, true, false" },
  { "glm.epsilonEqual(vec3(1, 2, 3), vec3(1, 2, 3.5), 0.25), glm.epsilonNotEqual(vec3(1, 2, 3), vec3(1, 2, 3.5), 0.25)",
    "vec3(1.000000, 1.000000, 0.000000), vec3(0.000000, 0.000000, 1.000000)" },
  { "glm.epsilonEqual(vec2(1, 1), vec2(1 + 2^-24, 1 + 2^-23)), glm.epsilonEqual(vec4(0/0, 1, 1, 1), vec4(0/0, 1, 1, 1)), glm.epsilonNotEqual(vec2(0/0, 1), vec2(1, 1))",
    "vec2(1.000000, 0.000000), vec4(0.000000, 1.000000, 1.000000, 1.000000), vec2(0.000000, 0.000000)" },
  { "glm.epsilonEqual(0/0, 0/0), glm.epsilonNotEqual(0/0, 1), glm.epsilonEqual(1, 1, 0/0), glm.epsilonEqual('1', true)", "false, false, false, true" },
  { "glm.approx == glm.epsilonEqual, glm.approximately == glm.epsilonEqual, glm.approx(1, 1.25, 0.5)", "true, true, true" },
  { "glm.epsilonEqual(vec2(1, 1), 1)", "error: bad argument #2 to 'epsilonEqual' (vector2 expected, got number)" },
  { "glm.epsilonEqual(1, vec2(1, 1))", "error: bad argument #2 to 'epsilonEqual' (number expected, got vector)" },
  { "glm.epsilonNotEqual(vec2(1, 1), vec2(1, 1), vec2(1, 1))", "error: bad argument #3 to 'epsilonNotEqual' (number expected, got vector)" },
  { "glm.epsilonEqual(quat(1, 0, 0, 0), quat(1, 0, 0, 0))", "error: bad argument #1 to 'epsilonEqual' (number or vector expected, got vector)" },
}
