-- Wrapping and periodic functions: mirrored wrapping, repetition and
-- ping-pong, the shortest angle between two angles and the interpolation
-- of angles, with the scalar-or-vector arguments and their labels.
return {
  { "glm.mirrorClamp(-1.25), glm.mirrorClamp(2), glm.mirrorClamp(vec2(-1.25, 3.5))", "0.25, 0.0, vec2(0.250000, 0.500000)" },
  { "glm.mirrorRepeat(0.25), glm.mirrorRepeat(1.25), glm.mirrorRepeat(2.25), glm.mirrorRepeat(1), glm.mirrorRepeat(2), glm.mirrorRepeat(vec3(-1.25, 1, 0))",
    "0.25, 0.75, 0.25, 1.0, 0.0, vec3(0.750000, 1.000000, 0.000000)" },
  { "math.abs(glm.deltaAngle(0, 3 * math.pi / 2) - math.pi / 2) < 1e-6, math.abs(glm.deltaAngle(math.pi / 2, 0) - math.pi / 2) < 1e-6, glm.deltaAngle(1, 1)",
    "true, true, 0.0" },
  { "glm.deltaAngle(vec2(1, 1), 0)", "error: bad argument #1 to 'deltaAngle' (number expected, got vector)" },
  { "glm.loopRepeat(5.5, 2), glm.loopRepeat(-0.5, 2), glm.loopRepeat(vec3(5, 6, 7), 2), glm.loopRepeat(vec2(5, 6), vec2(2, 4)), glm.loopRepeat(vec2(5, 6), '4')",
    "1.5, 1.5, vec3(1.000000, 0.000000, 1.000000), vec2(1.000000, 2.000000), vec2(1.000000, 2.000000)" },
  { "glm.loopRepeat(vec2(5, 6), true)", "error: bad argument #2 to 'loopRepeat' (vector2 expected, got boolean)" },
  { "glm.loopRepeat(1, 0) ~= glm.loopRepeat(1, 0)", "true" },
  { "glm.pingPong(3, 2), glm.pingPong(4, 2), glm.pingPong(5, 2), glm.pingPong(vec2(3, 1), vec2(2, 2))", "1.0, 0.0, 1.0, vec2(1.000000, 1.000000)" },
  { "glm.pingPong(vec3(1, 2, 3), 2)", "error: bad argument #2 to 'pingPong' (vector3 expected, got number)" },
  { "math.abs(glm.lerpAngle(0, 3 * math.pi / 2, 0.5) + math.pi / 4) < 1e-12, math.abs(glm.lerpAngle(0, math.pi, 0.5) - math.pi / 2) < 1e-12",
    "true, true" },
  { "local r = glm.lerpAngle(vec2(0, 0), vec2(1, 2), vec2(0.5, 0.25)) return math.abs(r.x - 0.5) < 1e-6, math.abs(r.y - 0.5) < 1e-6, glm.lerpAngle(vec2(0, 0), vec2(1, 1), 1)",
    "true, true, vec2(1.000000, 1.000000)" },
  { "glm.lerpAngle(vec2(0, 0), vec3(1, 1, 1), 0.5)", "error: bad argument #2 to 'lerpAngle' (vector2 expected, got vector)" },
  { "glm.lerpAngle(vec2(0, 0), vec2(1, 1), nil)", "error: bad argument #3 to 'lerpAngle' (vector2 expected, got nil)" },
  { "glm.mirrorClamp()", "error: bad argument #1 to 'mirrorClamp' (number or vector expected, got no value)" },
}
