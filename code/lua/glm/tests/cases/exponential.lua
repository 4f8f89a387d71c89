-- Exponentials, logarithms, roots and powers: the number, vector and quat
-- forms, the integer form of pow, the optional base of log, and the labels.
return {
  { "glm.sqrt(4), glm.exp2(3), glm.log2(8), glm.logb(8), glm.ilogb(8), math.type(glm.ilogb(8))",
    '2.0, 8.0, 3.0, 3.0, 3, "integer"' },
  { "glm.ilogb(vec2(8, 0.5)), glm.logb(vec2(8, 0.5))", "vec2(3.000000, -1.000000), vec2(3.000000, -1.000000)" },
  { "glm.inversesqrt(4), glm.inversesqrt(0), glm.sqrt(-1) ~= glm.sqrt(-1), glm.log(0)", "0.5, inf, true, -inf" },
  { "glm.inversesqrt(vec3(4, 16, 0.25))", "vec3(0.500000, 0.250000, 2.000000)" },
  { "glm.expm1(0), glm.log1p(0), glm.cbrt(-8), glm.log10(1000), glm.exp(0)", "0.0, 0.0, -2.0, 3.0, 1.0" },
  { "glm.exp(vec2(0, 1)), glm.cbrt(vec2(8, -27))", "vec2(1.000000, 2.718282), vec2(2.000000, -3.000000)" },
  -- pow: integers wrap in 64 bits, everything else is a float
  { "glm.pow(2, 10), glm.pow(2.0, 10), glm.pow(2, 0.5), math.type(glm.pow(2, 10))", '1024, 1024.0, 1.4142135623730951, "integer"' },
  { "glm.pow(-3, 0), glm.pow(0, 0), glm.pow(2, 63), glm.pow(2, 64), glm.pow(2, -1), glm.pow(-1, -1)",
    "-1, 1, -9223372036854775808, 0, 0, -1" },
  { "glm.pow(3, 40), glm.pow(-2, 3), glm.pow(7, (1 << 32) + 2)", "-6289078614652622815, -8, 49" },
  { "glm.pow('2', 10), glm.pow(2, '10')", "1024.0, 1024.0" },
  { "glm.pow(vec2(4, 9), 0.5), glm.pow(vec3(2, 3, 4), 2)", "vec2(2.000000, 3.000000), vec3(4.000000, 9.000000, 16.000000)" },
  { "glm.pow(vec2(4, 9), vec2(1, 2))", "error: bad argument #2 to 'pow' (number expected, got vector)" },
  { "glm.pow(4)", "error: bad argument #2 to 'pow' (number expected, got no value)" },
  -- log with a base: the quotient of natural logarithms
  { "glm.log(8, 2), glm.log(1000, 10), glm.log10(1000), glm.log(8, nil) == glm.log(8)", "3.0, 2.9999999999999996, 3.0, true" },
  { "glm.log(vec2(8, 4), vec2(2, 2))", "vec2(3.000000, 2.000000)" },
  { "glm.log(vec2(8, 4), 2)", "error: bad argument #2 to 'log' (vector2 expected, got number)" },
  -- quaternion forms
  { "glm.exp(quat(5, 0, 0, 0))", "quat(0.000000, {0.000000, 0.000000, 0.000000})" },
  { "glm.allEqual(glm.exp(quat(0, math.pi / 2, 0, 0)), quat(0, 1, 0, 0), 1e-6)", "true" },
  { "glm.log(quat(-1, 0, 0, 0)), glm.log(quat(0, 0, 0, 0)), glm.log(quat(1, 0, 0, 0))",
    "quat(0.000000, {3.141593, 0.000000, 0.000000}), quat(inf, {inf, inf, inf}), quat(0.000000, {0.000000, 0.000000, 0.000000})" },
  { "glm.log(quat(1, 2, 3, 4), 'ignored') == glm.log(quat(1, 2, 3, 4))", "true" },
  { "glm.pow(quat(0.6, 0.8, 0, 0), 0), glm.pow(quat(0.6, 0.8, 0, 0), 1e-9)",
    "quat(1.000000, {0.000000, 0.000000, 0.000000}), quat(1.000000, {0.000000, 0.000000, 0.000000})" },
  { "local q = glm.angleAxis(1, vec3(0, 0, 1)) return glm.allEqual(glm.pow(q, 2), glm.angleAxis(2, vec3(0, 0, 1)), 1e-6), glm.allEqual(glm.sqrt(q), glm.angleAxis(0.5, vec3(0, 0, 1)), 1e-6)",
    "true, true" },
  -- a tiny vector part (below epsilon, above the smallest normal) still turns
  { "local q = quat(1, 1e-4, 0, 0) local p = glm.pow(q, 2) return p.x > 1e-4", "true" },
  { "glm.pow(quat(4, 0, 0, 0), 0.5)", "quat(2.000000, {0.000000, 0.000000, 0.000000})" },
  -- labels
  { "glm.exp(mat2())", "error: bad argument #1 to 'exp' (vector or quat expected, got matrix)" },
  { "glm.sqrt({})", "error: bad argument #1 to 'sqrt' (vector or quat expected, got table)" },
  { "glm.pow(nil, 2)", "error: bad argument #1 to 'pow' (vector or quat expected, got nil)" },
  { "glm.log()", "error: bad argument #1 to 'log' (vector or quat expected, got no value)" },
  { [[local bad = {}
      for _, n in ipairs({ "inversesqrt", "exp2", "expm1", "log2", "cbrt", "log10", "log1p", "logb", "ilogb" }) do
        local ok, e = pcall(glm[n], quat(1, 0, 0, 0))
        if ok or not e:find("number or vector expected, got vector", 1, true) then bad[#bad + 1] = n end
      end
      return #bad]], "0" },
}
