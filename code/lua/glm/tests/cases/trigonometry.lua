-- The number-or-vector dispatch and the trigonometric, hyperbolic,
-- reciprocal and angle-unit functions.
return {
  -- the number path: booleans, integers, floats and numeric strings, always a float
  { "glm.sin(0), glm.cos(0), math.type(glm.sin(0))", '0.0, 1.0, "float"' },
  { "glm.cos(true) == glm.cos(1), glm.cos(false), glm.cos('0'), glm.cos(' 0x0 ')", "true, 1.0, 1.0, 1.0" },
  { "glm.cos('zero')", "error: bad argument #1 to 'cos' (number expected, got string)" },
  -- refused kinds
  { "glm.sin()", "error: bad argument #1 to 'sin' (number or vector expected, got no value)" },
  { "glm.sin(nil)", "error: bad argument #1 to 'sin' (number or vector expected, got nil)" },
  { "glm.sin(quat(1, 0, 0, 0))", "error: bad argument #1 to 'sin' (number or vector expected, got vector)" },
  { "glm.tan(mat2())", "error: bad argument #1 to 'tan' (number or vector expected, got matrix)" },
  { "glm.sinh({})", "error: bad argument #1 to 'sinh' (number or vector expected, got table)" },
  { "glm.acos(string.blob('1'))", "error: bad argument #1 to 'acos' (number or vector expected, got string)" },
  { "vec2(0, 0):cos()", "vec2(1.000000, 1.000000)" },
  -- angle units: the double constant for numbers, the float one per component
  { "glm.radians(180) == math.pi, glm.radians(vec3(180, 0, 0)).x, glm.rad == glm.radians", "true, 3.1415927410125732, true" },
  { "glm.degrees(math.pi), glm.deg(vec2(1, 0)).x, glm.deg == glm.degrees", "180.0, 57.295780181884766, true" },
  -- atan with and without x; a missing or nil x is the one-argument form
  { "glm.atan(1, nil) == math.pi / 4, glm.atan(1, -1) == 3 * math.pi / 4, glm.atan(0, -1) == math.pi, glm.atan(1) == math.pi / 4",
    "true, true, true, true" },
  { "glm.atan(vec2(1, 0), vec2(-1, -1)), glm.atan(vec2(1, 0))", "vec2(2.356194, 3.141593), vec2(0.785398, 0.000000)" },
  { "glm.atan(1, vec2(1, 2))", "error: bad argument #2 to 'atan' (number expected, got vector)" },
  { "glm.atan(vec2(1, 2), 1)", "error: bad argument #2 to 'atan' (vector2 expected, got number)" },
  { "glm.atan(vec3(1, 2, 3), vec2(1, 2))", "error: bad argument #2 to 'atan' (vector3 expected, got vector)" },
  -- sincos gives two values of the argument's kind
  { "glm.sincos(vec3(0, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), vec3(1.000000, 1.000000, 1.000000)" },
  { "glm.sincos(0)", "0.0, 1.0" },
  -- reciprocal functions and the domain edges: no errors
  { "glm.cot(0) == 1.633123935319537e16, glm.csc(0), glm.acot(0), glm.sec(0), glm.sech(0)", "true, inf, 1.5707963267948966, 1.0, 1.0" },
  { "glm.acos(2) ~= glm.acos(2), glm.acosh(0.5) ~= glm.acosh(0.5)", "true, true" },
  { "glm.acoth(2) == glm.atanh(0.5), glm.acsc(2) == glm.asin(0.5), glm.asec(2) == glm.acos(0.5)", "true, true, true" },
  { "glm.acsch(2) == glm.asinh(0.5), glm.asech(0.5) == glm.acosh(2), glm.csch(1) == 1 / glm.sinh(1), glm.coth(1) == glm.cosh(1) / glm.sinh(1)",
    "true, true, true, true" },
  -- every function once on each path: a vector's component is the float function of it
  { [[local names = { "acos", "acosh", "asin", "asinh", "atanh", "cos", "cosh", "sin", "sinh", "tan", "tanh",
        "radians", "degrees", "acot", "acoth", "acsc", "acsch", "asec", "asech", "cot", "coth", "csc", "csch", "sec", "sech" }
      local bad = {}
      for _, n in ipairs(names) do
        local domain = { acosh = 1.5, acoth = 1.5, acsc = 2, asec = 2 }
        local x = domain[n] or 0.5
        local v = glm[n](vec4(x, x, x, x))
        local f = string.unpack("<f", string.pack("<f", glm[n](x)))
        if math.type(glm[n](x)) ~= "float" or v.x ~= v.w or math.abs(v.x - f) > 1e-6 * math.max(1, math.abs(f)) then bad[#bad + 1] = n end
      end
      return #bad, table.concat(bad, " ")]], '0, ""' },
}
