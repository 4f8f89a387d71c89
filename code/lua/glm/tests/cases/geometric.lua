-- Products, lengths, normalisation, reflection, refraction and the
-- module's own length functions, on numbers and vectors; cross on every
-- pair of kinds.
return {
  { "glm.length(-3), glm.normalize(-3), glm.normalize(0) ~= glm.normalize(0), glm.dot(2, 3)", "3.0, -1.0, true, 6.0" },
  { "glm.distance(1, 4), glm.distance(vec2(0, 0), vec2(3, 4)), glm.distance_to == glm.distance", "3.0, 5.0, true" },
  { "glm.distance(vec2(0, 0), vec3(3, 4, 0))", "error: bad argument #2 to 'distance' (vector2 expected, got vector)" },
  { "glm.length(vec3(2, 3, 6)), glm.magnitude == glm.length, glm.dot(vec3(1, 2, 3), vec3(4, 5, 6))", "7.0, true, 32.0" },
  { "glm.normalize(vec3(0, 3, 4)), glm.norm == glm.normalize", "vec3(0.000000, 0.600000, 0.800000), true" },
  { "glm.length(glm.normalize(vec4(1, 2, 3, 4))) ~= 1", "true" },
  { "glm.length(quat(1, 0, 0, 0))", "error: bad argument #1 to 'length' (number or vector expected, got vector)" },
  { "glm.dot(vec2(1, 2))", "error: bad argument #2 to 'dot' (vector2 expected, got no value)" },
  -- module's own: clamp and set the length, the direction between points
  { "glm.scaleLength(vec3(0, 0, 0), 5), glm.scaleLength(0, 5), glm.scaleLength(vec2(3, 4), 10)",
    "vec3(5.000000, 0.000000, 0.000000), 5.0, vec2(6.000000, 8.000000)" },
  { "glm.clampLength(vec2(3, 4), 2), glm.clampLength(vec2(3, 4), 10), glm.clampMagnitude == glm.clampLength",
    "vec2(1.200000, 1.600000), vec2(3.000000, 4.000000), true" },
  { "glm.clampLength(vec2(3, 4), -2), glm.clampLength(-5, 2), glm.scaleLength(-2, 3)", "vec2(-1.200000, -1.600000), -2.0, -3.0" },
  { "glm.clampLength(vec2(3, 4), 'x')", "error: bad argument #2 to 'clampLength' (number expected, got string)" },
  { "glm.direction(vec3(1, 1, 1), vec3(1, 1, 3)), glm.direction(5, 2), glm.direction_to == glm.direction",
    "vec3(0.000000, 0.000000, 1.000000), -1.0, true" },
  -- reflection, refraction and facing
  { "glm.reflect(vec2(1, -1), vec2(0, 1)), glm.reflect(2, 1)", "vec2(1.000000, 1.000000), -2.0" },
  { "glm.refract(vec3(0, -1, 0), vec3(0, 1, 0), 1), glm.refract(vec3(0.8, -0.6, 0), vec3(0, 1, 0), 1.5)",
    "vec3(0.000000, -1.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "local a = glm.refract(vec4(0.6, -0.8, 0, 0), vec4(0, 1, 0, 0), 0.9) local b = glm.refract(vec3(0.6, -0.8, 0), vec3(0, 1, 0), 0.9) return a.x == b.x and a.y == b.y and a.z == b.z",
    "true" },
  { "glm.refract(vec3(0, -1, 0), vec3(0, 1, 0))", "error: bad argument #3 to 'refract' (number expected, got no value)" },
  -- Nref.I exactly 0: -N for vector3, the zero vector on GLM's four-lane path
  { "glm.faceforward(vec3(0, 1, 0), vec3(1, 0, 0), vec3(0, 1, 0)), glm.faceforward(vec4(0, 1, 0, 0), vec4(1, 0, 0, 0), vec4(0, 1, 0, 0)) == vec4(0, 0, 0, 0)",
    "vec3(-0.000000, -1.000000, -0.000000), true" },
  { "glm.faceforward(1, -1, 1), glm.faceforward(1, 1, 1)", "1.0, -1.0" },
  -- cross by the kinds of both arguments
  { "glm.cross(vec2(1, 0), vec2(0, 1)), glm.cross(vec3(1, 0, 0), vec3(0, 1, 0))", "1.0, vec3(0.000000, 0.000000, 1.000000)" },
  { "local q = glm.angleAxis(math.pi / 2, vec3(0, 0, 1)) return glm.allEqual(glm.cross(q, vec3(1, 0, 0)), vec3(0, 1, 0), 1e-6), glm.allEqual(glm.cross(vec3(1, 0, 0), q), vec3(0, -1, 0), 1e-6)",
    "true, true" },
  { "local q = glm.angleAxis(0.5, vec3(0, 0, 1)) return glm.allEqual(glm.cross(q, q), glm.angleAxis(1, vec3(0, 0, 1)), 1e-6)", "true" },
  { "glm.cross(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0))", "error: bad argument #1 to 'cross' (vector or quat expected, got vector)" },
  { "glm.cross(1, 2)", "error: bad argument #1 to 'cross' (vector or quat expected, got number)" },
  { "glm.cross(vec3(1, 0, 0), 2)", "error: bad argument #2 to 'cross' (vector3 expected, got number)" },
  { "glm.cross(vec2(1, 0), vec3(0, 1, 0))", "error: bad argument #2 to 'cross' (vector2 expected, got vector)" },
  { "vec3(3, 4, 0):length(), vec2(1, 0):dot(vec2(2, 3))", "5.0, 2.0" },
}
