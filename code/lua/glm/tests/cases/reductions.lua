-- Component reductions (a number is its own reduction) and the integer
-- normalisation and scaling with their single-precision edges.
return {
  { "glm.compAdd(vec3(1, 2, 3)), glm.compAdd(5), math.type(glm.compAdd(5)), glm.compAdd(true), glm.compAdd('5'), glm.compAdd(2.5)",
    '6.0, 5, "integer", 1, 5.0, 2.5' },
  { "glm.compMul(vec4(1, 2, 3, 4)), glm.compMul(vec2(0, 1/0)) ~= glm.compMul(vec2(0, 1/0)), glm.compMul(false)", "24.0, true, 0" },
  { "glm.compMax(vec3(3, 7, 5)), glm.compMin(vec3(3, 7, 5)), glm.compMax(vec2(0/0, 1)) ~= glm.compMax(vec2(0/0, 1)), glm.compMax(vec2(1, 0/0)), glm.compMin(vec4(4, 0/0, -1, 2))",
    "7.0, 3.0, true, 1.0, -1.0" },
  { "glm.compAdd(quat(1, 0, 0, 0))", "error: bad argument #1 to 'compAdd' (number or vector expected, got vector)" },
  { "glm.compMax('x')", "error: bad argument #1 to 'compMax' (number expected, got string)" },
  { "glm.compNormalize(0), glm.compNormalize(2147483647), glm.compNormalize(-2147483648), glm.compNormalize(1), glm.compNormalize(2.9)",
    "0.0, 1.0, -1.0, 0.0, 0.0" },
  { "glm.compNormalize(vec2(1073741824, -1073741824)), glm.compNormalize(vec2(0/0, 1e20))", "vec2(0.500000, -0.500000), vec2(-1.000000, -1.000000)" },
  { "glm.compNormalize('2.5')", "error: bad argument #1 to 'compNormalize' (number has no integer representation)" },
  { "glm.compScale(0), glm.compScale(0.5), glm.compScale(1), glm.compScale(-1), math.type(glm.compScale(0.5))",
    '0, 1073741824, -2147483648, -2147483648, "integer"' },
  { "glm.compScale(vec2(0.5, -0.5)), glm.compScale(vec3(0/0, 0, 2))",
    "vec2(1073741824.000000, -1073741824.000000), vec3(-2147483648.000000, 0.000000, -2147483648.000000)" },
}
