-- Special functions and small vector utilities: extend, both forms of
-- gauss and its selection error, the error and gamma functions, gradients,
-- handedness, the mixed product, factorial (wrapping, and answering a huge
-- argument at once), nlz and the integer-preserving small powers.
return {
  { "glm.extend(0, 10, 0.5), glm.extend(vec2(0, 0), vec2(10, 20), vec2(0.5, 2))", "5.0, vec2(5.000000, 40.000000)" },
  { "glm.extend(vec2(0, 0), vec2(1, 1), 2)", "error: bad argument #3 to 'extend' (vector2 expected, got number)" },
  { "glm.gauss(0, 0, 1), glm.gauss(1, 0, 1), glm.gauss('1', 0, 1) == glm.gauss(1, 0, 1), glm.gauss(vec2(0, 0), vec2(0, 0), vec2(1, 1))",
    "0.3989422804014327, 0.24197072451914337, true, 1.0" },
  { "glm.gauss(true, 0, 1)", "error: number or vector2 expected" },
  { "glm.gauss(vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1))", "error: number or vector2 expected" },
  { "glm.gauss(vec2(0, 0), vec2(0, 0), 1)", "error: bad argument #3 to 'gauss' (vector2 expected, got number)" },
  { "glm.erf(0), glm.erfc(0), glm.tgamma(5), glm.lgamma(1), glm.tgamma(0), glm.erf(vec2(0, 0)), glm.tgamma(vec3(1, 2, 5))",
    "0.0, 1.0, 24.0, 0.0, inf, vec2(0.000000, 0.000000), vec3(1.000000, 1.000000, 24.000000)" },
  { "glm.erf(quat(1, 0, 0, 0))", "error: bad argument #1 to 'erf' (number or vector expected, got vector)" },
  { "glm.linearGradient(vec2(0, 0), vec2(10, 0), vec2(5, 3)), glm.radialGradient(vec2(0, 0), 1, vec2(0, 0), vec2(0.5, 0))", "0.5, 0.5" },
  { "glm.linearGradient(vec2(0, 0), vec3(10, 0, 0), vec2(5, 3))", "error: bad argument #2 to 'linearGradient' (vector2 expected, got vector)" },
  { "glm.radialGradient(vec2(0, 0), vec2(1, 1), vec2(0, 0), vec2(0.5, 0))", "error: bad argument #2 to 'radialGradient' (number expected, got vector)" },
  { "glm.radialGradient(vec2(0, 0), 1, vec2(0, 0))", "error: bad argument #4 to 'radialGradient' (vector2 expected, got no value)" },
  { [[local t, b, n = vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)
      return glm.rightHanded(t, b, n), glm.leftHanded(t, b, n), glm.rightHanded(t, -b, n), glm.leftHanded(t, -b, n), glm.rightHanded(t, t, n), glm.leftHanded(t, t, n)]],
    "true, false, false, true, false, false" },
  { "glm.leftHanded(vec3(1, 0, 0), vec2(0, 1), vec3(0, 0, 1))", "error: bad argument #2 to 'leftHanded' (vector3 expected, got vector)" },
  { "glm.mixedProduct(vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1))", "1.0" },
  { "glm.mixedProduct(vec3(1, 0, 0), vec3(0, 1, 0))", "error: bad argument #3 to 'mixedProduct' (vector3 expected, got no value)" },
  -- factorial wraps from 21 on and is 0 from 66 on, however large n is
  { "glm.factorial(5), glm.factorial(5.9), glm.factorial(0), glm.factorial(-3), glm.factorial(20), glm.factorial(21)",
    "120, 120, 1, 1, 2432902008176640000, -4249290049419214848" },
  { "glm.factorial(65), glm.factorial(66), glm.factorial(math.maxinteger), glm.factorial(true), math.type(glm.factorial(3))",
    '-9223372036854775808, 0, 0, 1, "integer"' },
  { "glm.factorial('2.5')", "error: bad argument #1 to 'factorial' (number has no integer representation)" },
  { "glm.factorial(vec2(1, 1))", "error: bad argument #1 to 'factorial' (number expected, got vector)" },
  { "glm.nlz(0), glm.nlz(1), glm.nlz(-1), glm.nlz(2.9), glm.nlz(1 << 32)", "32, 31, 0, 30, 32" },
  { "glm.pow2(3), glm.pow2(3.0), glm.pow2('3'), glm.pow2(true), glm.pow3(-2), glm.pow4(65536), glm.pow2(vec3(1, 2, 3)), glm.pow4(vec2(2, -1))",
    "9, 9.0, 9.0, 1, -8, 0, vec3(1.000000, 4.000000, 9.000000), vec2(16.000000, 1.000000)" },
  { "glm.pow3(math.mininteger), glm.pow2(3037000500)", "0, -9223372036709301616" },
  { "glm.pow2({})", "error: bad argument #1 to 'pow2' (number or vector expected, got table)" },
}
