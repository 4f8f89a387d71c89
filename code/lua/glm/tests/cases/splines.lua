-- Splines and barycentric interpolation: the end values of each curve,
-- the aliases, number and vector paths, the quat barycentric form.
return {
  { "glm.catmullRom(1, 2, 3, 4, 0), glm.catmullRom(1, 2, 3, 4, 1), glm.hermite(1, 5, 2, 7, 0), glm.hermite(1, 5, 2, 7, 1), glm.cubic(1, 2, 3, 4, 1), glm.cubic(1, 2, 3, 4, 0)",
    "2.0, 3.0, 1.0, 2.0, 10.0, 4.0" },
  { "glm.cubic_interpolate == glm.catmullRom, glm.cubic_interpolate ~= glm.cubic, glm.catmullRom(0, 0, 2, 2, 0.5)", "true, true, 1.0" },
  { "glm.catmullRom(vec2(0, 0), vec2(1, 1), vec2(2, 2), vec2(3, 3), 0.5), glm.hermite(vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 1), vec3(1, 0, 0), 1)",
    "vec2(1.500000, 1.500000), vec3(1.000000, 1.000000, 1.000000)" },
  { "glm.cubic(vec4(1, 1, 1, 1), vec4(2, 2, 2, 2), vec4(3, 3, 3, 3), vec4(4, 4, 4, 4), 1)", "vec4(10.000000, 10.000000, 10.000000, 10.000000)" },
  { "glm.catmullRom(vec3(0, 0, 0), vec3(0, 0, 0), vec2(0, 0), vec3(0, 0, 0), 0)", "error: bad argument #3 to 'catmullRom' (vector3 expected, got vector)" },
  { "glm.hermite(vec2(0, 0), vec2(0, 0), vec2(0, 0), vec2(0, 0))", "error: bad argument #5 to 'hermite' (number expected, got no value)" },
  { "glm.cubic(quat(1, 0, 0, 0), 1, 1, 1, 1)", "error: bad argument #1 to 'cubic' (number or vector expected, got vector)" },
  { [[local a, b, c = vec2(1, 2), vec2(5, 0), vec2(-1, 7)
      return glm.barycentric(a, b, c, 0, 0), glm.barycentric(a, b, c, 1, 0), glm.barycentric(a, b, c, 0, 1), glm.barycentric(1, 5, -1, 0.5, 0.25)]],
    "vec2(1.000000, 2.000000), vec2(5.000000, 0.000000), vec2(-1.000000, 7.000000), 2.5" },
  { [[local a, b, c = glm.angleAxis(0.1, vec3(0, 0, 1)), glm.angleAxis(0.5, vec3(0, 0, 1)), glm.angleAxis(0.9, vec3(0, 0, 1))
      local z = glm.barycentric(a, b, c, 0, 0)
      return z.w ~= z.w, glm.allEqual(glm.barycentric(a, b, c, 0, 1), c, 1e-6)]], "true, true" },
  { "glm.barycentric(1, vec2(1, 1), 1, 0, 0)", "error: bad argument #2 to 'barycentric' (number expected, got vector)" },
  { "glm.barycentric(quat(1, 0, 0, 0), quat(1, 0, 0, 0), vec4(1, 0, 0, 0), 0, 0)", "error: bad argument #3 to 'barycentric' (quat expected, got vector)" },
  { "glm.barycentric({}, 1, 1, 0, 0)", "error: bad argument #1 to 'barycentric' (vector or quat expected, got table)" },
}
