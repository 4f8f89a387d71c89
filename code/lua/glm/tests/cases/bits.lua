-- The sixteen bit functions: widths and signedness, argument kinds, the
-- vector form, and counts, offsets and shifts at and past the edges.
return {
  { "glm.bitCount(-1), glm.bitCount(math.mininteger), glm.findMSB(-1), glm.findLSB(math.mininteger)", "64, 1, 63, 63" },
  { "glm.findLSB(0), glm.findMSB(0)", "-1, -1" },
  { "glm.highestBitValue(-1) == math.mininteger, glm.highestBitValue(10), glm.highestBitValue(0), glm.lowestBitValue(12), glm.lowestBitValue(0)",
    "true, 8, 0, 4, 0" },
  -- argument kinds of the number form
  { "glm.bitCount(true), glm.bitCount(false), glm.bitCount(1.9), glm.bitCount('0x10')", "1, 0, 1, 1" },
  { "glm.bitCount('1.5')", "error: bad argument #1 to 'bitCount' (number has no integer representation)" },
  { "glm.bitCount('ab')", "error: bad argument #1 to 'bitCount' (number expected, got string)" },
  { "glm.bitCount()", "error: bad argument #1 to 'bitCount' (number or vector expected, got no value)" },
  { "glm.bitCount(nil)", "error: bad argument #1 to 'bitCount' (number or vector expected, got nil)" },
  { "glm.bitCount(string.blob('1'))", "error: bad argument #1 to 'bitCount' (number or vector expected, got string)" },
  { "glm.bitCount(quat(1, 0, 0, 0))", "error: bad argument #1 to 'bitCount' (number or vector expected, got vector)" },
  { "glm.mask({})", "error: bad argument #1 to 'mask' (number or vector expected, got table)" },
  -- the vector form converts each component, unsigned or signed
  { "glm.bitCount(vec3(1, 3, -1))", "vec3(1.000000, 2.000000, 64.000000)" },
  { "glm.bitfieldReverse(vec2(1, 0)), glm.highestBitValue(vec2(-1, 6))",
    "vec2(9223372036854775808.000000, 0.000000), vec2(-9223372036854775808.000000, 4.000000)" },
  { "glm.mask(vec2(8, 70))", "vec2(255.000000, 18446744073709551616.000000)" },
  { "glm.bitCount(vec2(0/0, 2^70)), glm.lowestBitValue(vec2(0/0, 12))",
    "vec2(1.000000, 1.000000), vec2(-9223372036854775808.000000, 4.000000)" },
  { "glm.bitfieldExtract(vec3(240, 255, 15), 4, 4), glm.bitfieldRotateRight(vec2(1, 2), 1)",
    "vec3(15.000000, 15.000000, 0.000000), vec2(2.000000, 4.000000)" },
  { "glm.bitfieldInsert(vec2(0, 1), vec2(255, 1), 8, 8)", "vec2(65280.000000, 257.000000)" },
  { "glm.bitfieldInsert(vec2(0, 1), 255, 8, 8)", "error: bad argument #2 to 'bitfieldInsert' (vector2 expected, got number)" },
  { "glm.bitfieldExtract(vec2(1, 2), 'x', 1)", "error: bad argument #2 to 'bitfieldExtract' (number expected, got string)" },
  { "glm.findNSB(vec3(11, 11, 11), vec3(1, 3, 4))", "vec3(0.000000, 3.000000, -1.000000)" },
  { "glm.findNSB(vec3(11, 11, 11), 2)", "error: bad argument #2 to 'findNSB' (vector3 expected, got number)" },
  -- findNSB
  { "glm.findNSB(11, 1), glm.findNSB(11, 2), glm.findNSB(11, 3), glm.findNSB(11, 4)", "0, 1, 3, -1" },
  { "glm.findNSB(11, 0), glm.findNSB(11, -5), glm.findNSB(0, 0)", "0, 0, 0" },
  { "glm.findNSB(-1, 64), glm.findNSB(-1, 65)", "63, -1" },
  { "glm.findNSB(11)", "error: bad argument #2 to 'findNSB' (number expected, got no value)" },
  -- bitfieldExtract: counts of 32 and more take every bit from the offset
  { "glm.bitfieldExtract(240, 4, 4), glm.bitfieldExtract(-1, 0, 40)", "15, -1" },
  { "glm.bitfieldExtract(-1, 0, 31), glm.bitfieldExtract(-1, 0, -1), glm.bitfieldExtract(-1, 0, 0)", "2147483647, 2147483647, 0" },
  { "glm.bitfieldExtract(300, 64, 8), glm.bitfieldExtract(-1, 60, 31)", "44, 15" },
  { "glm.bitfieldExtract(1, 0)", "error: bad argument #3 to 'bitfieldExtract' (number expected, got no value)" },
  -- bitfieldInsert
  { "glm.bitfieldInsert(0, 255, 8, 8), glm.bitfieldInsert(-1, 255, 32, 8), glm.bitfieldInsert(0, -1, 8, 28)", "65280, -256, -256" },
  -- fills: every negative count sets the whole 32-bit mask
  { "glm.bitfieldFillOne(0, 0, 8), glm.bitfieldFillOne(0, 0, -1), glm.bitfieldFillOne(0, 32, 8)", "255, -1, 255" },
  { "glm.bitfieldFillOne(0, 28, 8) == -2^28", "true" },
  { "glm.bitfieldFillZero(-1, 0, 8), glm.bitfieldFillZero(-1, 4, 31)", "-256, 15" },
  -- rotations: left moves bits toward bit 0
  { "glm.bitfieldRotateLeft(1, 1) == math.mininteger, glm.bitfieldRotateRight(1, 1)", "true, 2" },
  { "glm.bitfieldRotateLeft(5, 64), glm.bitfieldRotateLeft(5, 0), glm.bitfieldRotateRight(5, 64)", "5, 5, 5" },
  { "glm.bitfieldRotateRight(1, -1) == math.mininteger, glm.bitfieldRotateLeft(1, -1)", "true, 2" },
  { "glm.bitfieldRotateLeft(6, (1 << 32) + 1), glm.bitfieldRotateLeft(6, 2^32 + 1)", "3, 6" },
  { "glm.bitfieldReverse(1) == math.mininteger, glm.bitfieldReverse(6) == 3 << 61", "true, true" },
  -- mask
  { "glm.mask(0), glm.mask(8), glm.mask(63), glm.mask(64), glm.mask(-1)", "0, 255, 9223372036854775807, -1, -1" },
  -- interleaving
  { "glm.bitfieldInterleave(1, 2), glm.bitfieldInterleave(1, 2, 3), glm.bitfieldInterleave(1, 2, 3, 4)", "9, 53, 2149" },
  { "glm.bitfieldInterleave(-1, 0) == 0x5555555555555555, glm.bitfieldInterleave(-1, -1, -1)", "true, -1" },
  { "glm.bitfieldInterleave(2^16, 0), glm.bitfieldInterleave(2^16, 0, 0, 0)", "4294967296, 0" },
  { "glm.bitfieldInterleave(0, 2^21, 0), glm.bitfieldInterleave(2^21, 0, 0) == math.mininteger", "0, true" },
  { "glm.bitfieldInterleave(1)",
    "error: interleave expects {uint32_t, uint32_t}, {uint32_t, uint32_t, uint32_t}, or {uint16_t, uint16_t, uint16_t, uint16_t}" },
  { "glm.bitfieldInterleave(1, 2, 3, 4, 5)",
    "error: interleave expects {uint32_t, uint32_t}, {uint32_t, uint32_t, uint32_t}, or {uint16_t, uint16_t, uint16_t, uint16_t}" },
  { "glm.bitfieldInterleave(1, 2, nil)", "error: bad argument #3 to 'bitfieldInterleave' (number expected, got nil)" },
  { "glm.bitfieldDeinterleave(9), glm.bitfieldDeinterleave(-1)",
    "vec2(1.000000, 2.000000), vec2(4294967296.000000, 4294967296.000000)" },
  { "glm.bitfieldDeinterleave(glm.bitfieldInterleave(12345, 678))", "vec2(12345.000000, 678.000000)" },
  { "glm.bitfieldDeinterleave(vec2(1, 2))", "error: bad argument #1 to 'bitfieldDeinterleave' (number expected, got vector)" },
}
