-- Motion toward a target: smoothDamp's figures, its clamp and overshoot,
-- moveTowards on numbers and vectors, rotateTowards on vectors (turn,
-- opposite directions, length, the fallback) and quats, and the labels.
return {
  { "glm.smoothDamp(0, 10, 0, 1, 100, 0.1)", "0.1726340616503439, 3.2757886461165522" },
  { "glm.smoothDamp(0, 10, 0, 1, 5, 0.1)", "0.086317030825171948, 1.6378943230582761" },
  { "glm.smoothDamp(0, 1, 100, 1, 1000, 1)", "1.0, 0.0" },
  { "glm.smoothDamp(5, 5, 0, 1, 1, 0.1)", "5.0, 0.0" },
  { "local p, v = glm.smoothDamp(vec2(0, 0), vec2(10, 0), vec2(0, 0), 1, 100, 0.1) return math.abs(p.x - 0.1726340616503439) < 1e-6, math.abs(v.x - 3.275788646116552) < 1e-5, p.y, v.y",
    "true, true, 0.0, 0.0" },
  { "local p, v = glm.smoothDamp(1, 3, 0.5, 0, 10, 0.02) return p == p, v == v", "true, true" },
  { "glm.smoothDamp(0, 10, 0, 1, 100)", "error: bad argument #6 to 'smoothDamp' (number expected, got no value)" },
  { "glm.smoothDamp(vec2(0, 0), vec2(1, 1), vec3(0, 0, 0), 1, 1, 1)", "error: bad argument #3 to 'smoothDamp' (vector2 expected, got vector)" },
  { "glm.smoothDamp({}, 1, 1, 1, 1, 1)", "error: bad argument #1 to 'smoothDamp' (number or vector expected, got table)" },
  { "glm.moveTowards(0, 10, 3), glm.moveTowards(0, 10, 20), glm.moveTowards(0, 10, -1), glm.moveTowards(5, 5, -1), glm.move_toward == glm.moveTowards",
    "3.0, 10.0, -1.0, 5.0, true" },
  { "glm.moveTowards(vec2(0, 0), vec2(10, 0), 2), glm.moveTowards(vec2(0, 0), vec2(10, 0), 20), glm.moveTowards(vec2(0, 0), vec2(10, 0), -2), glm.moveTowards(vec3(0, 0, 0), vec3(0.0001, 0, 0), 0)",
    "vec2(2.000000, 0.000000), vec2(10.000000, 0.000000), vec2(-2.000000, 0.000000), vec3(0.000100, 0.000000, 0.000000)" },
  { "glm.moveTowards(vec2(0, 0), vec3(1, 1, 1), 1)", "error: bad argument #2 to 'moveTowards' (vector2 expected, got vector)" },
  { "glm.allEqual(glm.rotateTowards(vec3(1, 0, 0), vec3(0, 1, 0), math.pi / 4, 0), vec3(0.70710677, 0.70710677, 0), 1e-6), glm.allEqual(glm.rotateTowards(vec3(1, 0, 0), vec3(-1, 0, 0), math.pi / 2, 0), vec3(0, 0, -1), 1e-6)",
    "true, true" },
  { "glm.allEqual(glm.rotateTowards(vec3(2, 0, 0), vec3(0, 3, 0), 0, 0.5), vec3(2.5, 0, 0), 1e-6), glm.allEqual(glm.rotateTowards(vec3(3, 0, 0), vec3(0, 1, 0), 0, 0.5), vec3(2.5, 0, 0), 1e-6), glm.rotateTowards(vec3(0, 0, 0), vec3(1, 0, 0), 1, 0.5)",
    "true, true, vec3(0.500000, 0.000000, 0.000000)" },
  { [[local q = glm.angleAxis(math.pi / 2, vec3(0, 0, 1))
      return glm.rotateTowards(q, q, 0.1) == q, glm.allEqual(glm.rotateTowards(quat(1, 0, 0, 0), q, math.pi / 4), glm.angleAxis(math.pi / 4, vec3(0, 0, 1)), 1e-6), glm.allEqual(glm.rotateTowards(quat(1, 0, 0, 0), q, 10), q, 1e-6)]],
    "true, true, true" },
  { "glm.rotateTowards(vec2(1, 0), vec2(0, 1), 1, 1)", "error: bad argument #1 to 'rotateTowards' (vector3 expected, got vector)" },
  { "glm.rotateTowards(quat(1, 0, 0, 0), vec3(0, 0, 1), 1)", "error: bad argument #2 to 'rotateTowards' (quat expected, got vector)" },
  { "glm.rotateTowards(vec3(1, 0, 0), vec3(0, 1, 0), 1)", "error: bad argument #4 to 'rotateTowards' (number expected, got no value)" },
  -- never past the target, never more than the limit
  { [[math.randomseed(48)
      local function r() return vec3(math.random() * 2 - 1, math.random() * 2 - 1, math.random() * 2 - 1) end
      local bad = 0
      for _ = 1, 2000 do
        local target, p, v = math.random() * 20 - 10, math.random() * 20 - 10, 0
        local side = target - p
        for _ = 1, 30 do
          p, v = glm.smoothDamp(p, target, v, 0.3, 1000, 0.05)
          if (target - p) * side < 0 then bad = bad + 1 end
        end
        local a, b, limit = glm.normalize(r()), glm.normalize(r()), math.random()
        local c = glm.rotateTowards(a, b, limit, 0)
        if glm.angle(a, glm.normalize(c)) > limit + 1e-4 then bad = bad + 1 end
        local qa, qb = glm.angleAxis(math.random() * 6, glm.normalize(r())), glm.angleAxis(math.random() * 6, glm.normalize(r()))
        local qc = glm.rotateTowards(qa, qb, limit)
        if glm.angle(qa, qc) > limit + 1e-3 and glm.angle(qa, -qc) > limit + 1e-3 then bad = bad + 1 end
      end
      return bad]], "0" },
}
