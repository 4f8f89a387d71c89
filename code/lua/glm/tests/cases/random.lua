-- Random distributions: degenerate bounds and radii, results in range over
-- 10^4 draws, NaN radii, the negative radius of the rejection loops, and
-- the readers' errors.
local draws = 10000
return {
  { "glm.linearRand(1, 1), glm.linearRand(vec2(2, 2), vec2(2, 2)), glm.gaussRand(5, 0), glm.ballRand(0), glm.diskRand(0)",
    "1.0, vec2(2.000000, 2.000000), 5.0, vec3(0.000000, 0.000000, 0.000000), vec2(0.000000, 0.000000)" },
  { "local bad = 0 for i = 1, " .. draws .. [[ do
        local x = glm.linearRand(3, -2) if not (x <= 3 and x >= -2) then bad = bad + 1 end
        local v = glm.linearRand(vec3(-1, 0, 5), vec3(1, 0.5, 4))
        if v.x < -1 or v.x > 1 or v.y < 0 or v.y > 0.5 or v.z < 4 or v.z > 5 then bad = bad + 1 end
      end
      return bad]], "0" },
  { "local bad = 0 for i = 1, " .. draws .. [[ do
        if glm.length(glm.ballRand(2)) > 2 * (1 + 1e-6) then bad = bad + 1 end
        if glm.length(glm.diskRand(0.5)) > 0.5 * (1 + 1e-6) then bad = bad + 1 end
        if math.abs(glm.length(glm.circularRand(2)) - 2) > 1e-5 then bad = bad + 1 end
        if math.abs(glm.length(glm.sphericalRand(1)) - 1) > 1e-5 then bad = bad + 1 end
        if math.abs(glm.length(glm.circularRand(-3)) - 3) > 1e-5 then bad = bad + 1 end
      end
      return bad]], "0" },
  { "local v = glm.ballRand(0/0) return v.x ~= v.x, glm.diskRand(0/0).y ~= glm.diskRand(0/0).y", "true, true" },
  { "local g = glm.gaussRand(10, 1) return g == g, math.type(g)", 'true, "float"' },
  { "glm.ballRand(-1)", "error: bad argument #1 to 'ballRand' (negative radius)" },
  { "glm.diskRand(-0.5)", "error: bad argument #1 to 'diskRand' (negative radius)" },
  { "glm.ballRand()", "error: bad argument #1 to 'ballRand' (number expected, got no value)" },
  { "glm.sphericalRand(vec3(1, 1, 1))", "error: bad argument #1 to 'sphericalRand' (number expected, got vector)" },
  { "glm.gaussRand(1)", "error: bad argument #2 to 'gaussRand' (number expected, got no value)" },
  { "glm.linearRand(vec2(1, 1), 1)", "error: bad argument #2 to 'linearRand' (vector2 expected, got number)" },
  { "glm.linearRand(nil)", "error: bad argument #1 to 'linearRand' (number or vector expected, got nil)" },
  { "glm.linearRand(1, vec2(1, 1))", "error: bad argument #2 to 'linearRand' (number expected, got vector)" },
}
