-- Easing curves: numbers only, no clamping (values outside [0, 1]
-- extrapolate), the optional overshoot of the back curves, the pieces of
-- the bounce curve, and the reader's errors.
return {
  { "glm.quadraticEaseIn(0.5), glm.quadraticEaseIn(2), glm.cubicEaseIn(-1), glm.linearInterpolation(3), glm.linearInterpolation(true), glm.linearInterpolation('0.25')",
    "0.25, 4.0, -1.0, 3.0, 1.0, 0.25" },
  { "math.abs(glm.backEaseIn(0.5) - (0.5 * 2.70158 - 1.70158) * 0.25) < 1e-15, glm.backEaseIn(0.5, 0), glm.backEaseIn(0.5, nil) == glm.backEaseIn(0.5), glm.backEaseIn(0.5, false)",
    "true, 0.125, true, 0.125" },
  { "glm.backEaseInOut(0.5, 0), glm.backEaseOut(1), glm.backEaseInOut(0.25) == glm.backEaseInOut(0.25, 1.70158)", "0.5, 1.0, true" },
  { "glm.exponentialEaseIn(-1), glm.exponentialEaseIn(0), glm.exponentialEaseOut(2), glm.exponentialEaseOut(1)", "-1.0, 0.0, 2.0, 1.0" },
  { "math.abs(glm.sineEaseInOut(0.5) - 0.5) < 1e-15, glm.sineEaseIn(0), glm.sineEaseIn(1)", "true, 0.0, 1.0" },
  { "glm.circularEaseIn(2) ~= glm.circularEaseIn(2), glm.circularEaseOut(1), glm.circularEaseInOut(0.5)", "true, 1.0, 0.5" },
  -- every curve extrapolates instead of stopping at the range
  { [[local names = { "backEaseIn", "backEaseInOut", "backEaseOut", "bounceEaseIn", "bounceEaseInOut", "bounceEaseOut",
        "circularEaseIn", "circularEaseInOut", "circularEaseOut", "cubicEaseIn", "cubicEaseInOut", "cubicEaseOut",
        "elasticEaseIn", "elasticEaseInOut", "elasticEaseOut", "exponentialEaseIn", "exponentialEaseInOut",
        "exponentialEaseOut", "linearInterpolation", "quadraticEaseIn", "quadraticEaseInOut", "quadraticEaseOut",
        "quarticEaseIn", "quarticEaseInOut", "quarticEaseOut", "quinticEaseIn", "quinticEaseInOut", "quinticEaseOut",
        "sineEaseIn", "sineEaseInOut", "sineEaseOut" }
      local n = 0
      for _, name in ipairs(names) do
        for _, a in ipairs({ -2, -0.5, 0, 0.25, 0.5, 1, 1.5, 3 }) do
          if math.type(glm[name](a)) == "float" then n = n + 1 end
        end
      end
      return #names, n]], "31, 248" },
  -- the bounce pieces meet at 4/11, 8/11 and 0.9
  { [[local ok = true
      for _, p in ipairs({ 4 / 11, 8 / 11, 0.9 }) do
        ok = ok and math.abs(glm.bounceEaseOut(p - 1e-9) - glm.bounceEaseOut(p + 1e-9)) < 1e-6
      end
      return ok, glm.bounceEaseOut(0), math.abs(glm.bounceEaseOut(1) - 1) < 1e-14, math.abs(glm.bounceEaseIn(0)) < 1e-14]], "true, 0.0, true, true" },
  { "glm.quadraticEaseOut(vec2(1, 1))", "error: bad argument #1 to 'quadraticEaseOut' (number expected, got vector)" },
  { "glm.sineEaseIn()", "error: bad argument #1 to 'sineEaseIn' (number expected, got no value)" },
  { "glm.backEaseOut(0.5, {})", "error: bad argument #2 to 'backEaseOut' (number expected, got table)" },
}
