-- Colour-space functions: the sRGB transfers on numbers and vectors with
-- and without a gamma, the vector3-only conversions, luminosity, the forms
-- of saturation, the round trips of YCoCg, and the labels.
return {
  { "math.abs(glm.convertLinearToSRGB(0.5) - glm.convertLinearToSRGB(vec3(0.5, 0.5, 0.5)).x) < 1e-6, math.type(glm.convertLinearToSRGB(0.5))",
    'true, "float"' },
  { "glm.convertLinearToSRGB(0.002) == 0.002 * 12.92, glm.convertLinearToSRGB(-1), math.abs(glm.convertLinearToSRGB(2) - 1) < 1e-15",
    "true, 0.0, true" },
  { "local c = glm.convertLinearToSRGB(vec4(2, -1, 0.5, 7)) return math.abs(c.x - 1) < 1e-6, c.y, c.w", "true, 0.0, 7.0" },
  { "math.abs(glm.convertSRGBToLinear(0.04045) - 0.04045 / 12.92) < 1e-15, glm.convertSRGBToLinear(2) > 1", "true, true" },
  { "glm.convertSRGBToLinear(0.5, 2.4) == glm.convertSRGBToLinear(0.5), glm.convertLinearToSRGB(0.5, 2.4) ~= glm.convertLinearToSRGB(0.5), glm.convertLinearToSRGB(0.5, nil) == glm.convertLinearToSRGB(0.5)",
    "true, true, true" },
  { "glm.convertSRGBToLinear(vec2(0.5, 0.5), false)", "vec2(1.000000, 1.000000)" },
  { "glm.convertLinearToSRGB({})", "error: bad argument #1 to 'convertLinearToSRGB' (number or vector expected, got table)" },
  { "glm.convertSRGBToLinear(0.5, 'x')", "error: bad argument #2 to 'convertSRGBToLinear' (number expected, got string)" },
  { "glm.hsvColor(vec3(0, 0, 0)), glm.hsvColor(vec3(1, 0, 0)), glm.hsvColor(vec3(1, 0, 0.5))",
    "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 1.000000), vec3(330.000000, 1.000000, 1.000000)" },
  { "glm.allEqual(glm.rgbColor(glm.hsvColor(vec3(0.2, 0.4, 0.9))), vec3(0.2, 0.4, 0.9), 1e-5)", "true" },
  { "glm.hsvColor(vec4(1, 0, 0, 1))", "error: bad argument #1 to 'hsvColor' (vector3 expected, got vector)" },
  { "math.abs(glm.luminosity(vec3(1, 1, 1)) - 1.03) < 1e-6, math.type(glm.luminosity(vec3(1, 1, 1)))", 'true, "float"' },
  { "glm.luminosity(1)", "error: bad argument #1 to 'luminosity' (vector3 expected, got number)" },
  { [[local c = vec3(0.25, 0.5, 0.75)
      return glm.allEqual(glm.YCoCg2rgb(glm.rgb2YCoCg(c)), c, 1e-6), glm.allEqual(glm.YCoCgR2rgb(glm.rgb2YCoCgR(c)), c, 1e-6)]], "true, true" },
  -- GLM's XYZ conversions weight each component by the sums of its rows
  { "glm.allEqual(glm.convertLinearSRGBToD50XYZ(vec3(1, 1, 1)), vec3(0.9642, 1.0, 0.8249), 1e-4), glm.convertD65XYZToD50XYZ(vec3(0, 0, 0))",
    "true, vec3(0.000000, 0.000000, 0.000000)" },
  { "glm.rgb2YCoCg(vec2(1, 1))", "error: bad argument #1 to 'rgb2YCoCg' (vector3 expected, got vector)" },
  { "glm.saturation(1) == mat4(), glm.saturation(0)[1], glm.saturation(0)[4]",
    "true, vec4(0.212600, 0.212600, 0.212600, 0.000000), vec4(0.000000, 0.000000, 0.000000, 1.000000)" },
  { "glm.saturation(0, vec3(1, 0, 0)), glm.saturation(0, vec4(0, 1, 0, 5))",
    "vec3(0.212600, 0.212600, 0.212600), vec4(0.715200, 0.715200, 0.715200, 5.000000)" },
  { "glm.saturation(0.5, nil)", "error: bad argument #1 to 'saturation' (number or vector expected, got number)" },
  { "glm.saturation(0.5, vec2(1, 1))", "error: bad argument #1 to 'saturation' (number or vector expected, got number)" },
  { "glm.saturation('x')", "error: bad argument #1 to 'saturation' (number expected, got string)" },
}
