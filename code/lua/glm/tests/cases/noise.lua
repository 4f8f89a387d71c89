-- Gradient noise: the number path reads and answers 0.0, the classic and
-- periodic Perlin forms, simplex, and the labels.
return {
  { "glm.perlin(0.5), glm.perlin(3, 7), glm.simplex(12), glm.perlin('2'), math.type(glm.perlin(vec2(1, 1)))", '0.0, 0.0, 0.0, 0.0, "float"' },
  { "glm.perlin('x')", "error: bad argument #1 to 'perlin' (number expected, got string)" },
  { "glm.perlin(1, 'x')", "error: bad argument #2 to 'perlin' (number expected, got string)" },
  { "glm.perlin(vec3(0.3, 1.7, 2.2), nil) == glm.perlin(vec3(0.3, 1.7, 2.2)), glm.perlin(vec3(1, 2, 3)), glm.perlin(vec2(0.3, 0.6)) ~= 0",
    "true, 0.0, true" },
  { "glm.perlin(vec3(0.3, 1.7, 2.2), vec2(4, 4))", "error: bad argument #2 to 'perlin' (vector3 expected, got vector)" },
  { "glm.perlin(vec2(0.25, 0.5), vec2(4, 4)) == glm.perlin(vec2(4.25, 0.5), vec2(4, 4)), glm.perlin(vec4(0.1, 0.2, 0.3, 0.4), vec4(2, 2, 2, 2)) == glm.perlin(vec4(2.1, 0.2, 0.3, 0.4), vec4(2, 2, 2, 2))",
    "true, true" },
  { "glm.simplex(vec2(0.3, 0.6), 'x') == glm.simplex(vec2(0.3, 0.6)), glm.simplex(vec4(0.1, 0.2, 0.3, 0.4)) == glm.simplex(vec4(0.1, 0.2, 0.3, 0.4))",
    "true, true" },
  { "local ok = true for i = 1, 200 do local v = glm.simplex(vec3(i * 0.37, i * 0.11, -i * 0.23)) ok = ok and v >= -1 and v <= 1 end return ok", "true" },
  { "glm.perlin(quat(1, 0, 0, 0))", "error: bad argument #1 to 'perlin' (number or vector expected, got vector)" },
  { "glm.simplex()", "error: bad argument #1 to 'simplex' (number or vector expected, got no value)" },
}
