-- Fast approximations: GLM's double overloads for numbers and its vector
-- overloads for vectors, the quat of fastNormalize, both forms of fastAtan
-- and the labels.
return {
  { "glm.fastExp(0), glm.fastExp(1), glm.fastExp2(1), glm.fastLog2(8), glm.fastLog(0), glm.fastLog(-1) ~= glm.fastLog(-1)",
    "1.0, 2.7166666670329995, 1.9998292811941318, 3.0, -inf, true" },
  { "glm.fastInverseSqrt(4), glm.fastInverseSqrt(vec2(4, 16)), glm.fastSqrt(4), glm.fastSqrt(vec2(4, 4)), glm.fastInverseSqrt(0)",
    "0.5, vec2(0.500000, 0.250000), 2.0, vec2(2.003390, 2.003390), inf" },
  { "glm.fastLength(-3), glm.fastLength(vec2(3, 4)), glm.fastDistance(1, 4), glm.fastDistance(vec2(0, 0), vec2(3, 4))",
    "3.0, 5.0077738761901855, 3.0, 5.0077738761901855" },
  { "glm.fastNormalize(vec2(3, 4)), glm.fastNormalize(2), glm.fastNormalize(0), glm.fastNormalize(-2)",
    "vec2(0.599069, 0.798758), 1.0, -1.0, -1.0" },
  { "glm.fastNormalize(quat(2, 0, 0, 0))", "quat(0.998308, {0.000000, 0.000000, 0.000000})" },
  { "glm.fastNormalize(nil)", "error: bad argument #1 to 'fastNormalize' (vector or quat expected, got nil)" },
  { "glm.fastCos(0), glm.fastSin(0), glm.fastAcos(0), glm.fastAcos(1), glm.fastAsin(1)",
    "0.9999932946, 6.7055501352664137e-06, 1.5707963267948966, 0.25410485829489682, 1.3166914684999997" },
  { "glm.fastAtan(1), glm.fastAtan(1, nil), glm.fastAtan(1, -1), glm.fastAtan(0, 1), glm.fastAtan(1, 0) ~= glm.fastAtan(1, 0)",
    "0.744011543978, 0.744011543978, -0.744011543978, 0.0, true" },
  { "glm.fastAtan(vec2(1, 1), vec2(1, -1)), glm.fastTan(0), glm.fastCos(vec2(0, 0))",
    "vec2(0.744012, -0.744012), 0.0, vec2(0.999993, 0.999993)" },
  { "glm.wrapAngle(-1), glm.wrapAngle(7), glm.wrapAngle(vec2(7, -1))", "5.2831853071795862, 0.71681469282041377, vec2(0.716815, 5.283185)" },
  { "glm.fastPow(2, 3) - 8 < 1e-12, glm.fastPow(vec2(2, 3), vec2(2, 2))", "true, vec2(4.000000, 9.000000)" },
  { "glm.fastPow(vec2(2, 2), 3)", "error: bad argument #2 to 'fastPow' (vector2 expected, got number)" },
  { "glm.fastDistance(vec3(0, 0, 0), vec2(1, 1))", "error: bad argument #2 to 'fastDistance' (vector3 expected, got vector)" },
  { "glm.fastExp()", "error: bad argument #1 to 'fastExp' (number or vector expected, got no value)" },
}
