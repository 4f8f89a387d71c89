-- Determinants, inverses, transposes, products, columns and rows, and the
-- affine bottom-row test.
return {
  { "glm.inverse(4), glm.inverse(0), glm.inverse(true), glm.inverse(-0.5)", "0.25, inf, 1.0, -2.0" },
  { "glm.inverse('4')", "error: bad argument #1 to 'inverse' (number or vector or matrix expected, got string)" },
  { "glm.inverse(vec3(2, 4, 0)), glm.inverse(quat(2, 0, 0, 0))",
    "vec3(0.500000, 0.250000, inf), quat(0.500000, {-0.000000, -0.000000, -0.000000})" },
  { "glm.inverse(quat(1, 1, 1, 1))", "quat(0.250000, {-0.250000, -0.250000, -0.250000})" },
  { "glm.inverse(mat2(vec2(2, 0), vec2(0, 4))) == mat2(vec2(0.5, 0), vec2(0, 0.25))", "true" },
  { "glm.allEqual(glm.mat_mul(glm.inverse(mat3(vec3(2, 1, 0), vec3(0, 3, 1), vec3(1, 0, 4))), mat3(vec3(2, 1, 0), vec3(0, 3, 1), vec3(1, 0, 4))), mat3(), 1e-6)",
    "true" },
  { "local out = mat2() local r = glm.inverse(mat4(2), out) return same_object(r, out), #out, out[4] == vec4(0, 0, 0, 0.5)",
    "true, 4, true" },
  { "glm.inverse(mat2x3())", "error: bad argument #1 to 'inverse' (number or symmetric matrix expected, got matrix)" },
  { "glm.inverse({})", "error: bad argument #1 to 'inverse' (number or vector or matrix expected, got table)" },
  { "glm.determinant(mat3(2)), glm.determinant(mat2(vec2(1, 2), vec2(3, 4))), glm.determinant(mat4(0.5))", "8.0, -2.0, 0.0625" },
  { "glm.determinant(mat2x3())", "error: bad argument #1 to 'determinant' (symmetric matrix expected, got matrix)" },
  { "glm.determinant(2)", "error: bad argument #1 to 'determinant' (symmetric matrix expected, got number)" },
  { "glm.invertible(mat2(vec2(1e-4, 0), vec2(0, 1e-4))), glm.invertible(mat2()), glm.invertible(mat3(0/0))", "false, true, false" },
  { "glm.invertible(mat3x2())", "error: bad argument #1 to 'invertible' (symmetric matrix expected, got matrix)" },
  -- affine inverses: the argument's bottom row is not read
  { "glm.affineInverse(mat4(vec4(2, 0, 0, 5), vec4(0, 2, 0, 5), vec4(0, 0, 2, 5), vec4(4, 6, 8, 5))) == mat4(vec4(0.5, 0, 0, 0), vec4(0, 0.5, 0, 0), vec4(0, 0, 0.5, 0), vec4(-2, -3, -4, 1))",
    "true" },
  { "glm.affineInverse(mat2(vec2(2, 0), vec2(0, 4))) == glm.inverse(mat2(vec2(2, 0), vec2(0, 4)))", "true" },
  { "glm.affineInverse(mat3(vec3(2, 0, 9), vec3(0, 4, 9), vec3(1, 1, 9))) == mat3(vec3(0.5, 0, 0), vec3(0, 0.25, 0), vec3(-0.5, -0.25, 1))",
    "true" },
  -- the inverse transposed, for every square shape
  { [[local ms = { mat2(vec2(1, 2), vec2(0, 1)), mat3(vec3(2, 1, 0), vec3(0, 3, 1), vec3(1, 0, 4)),
                  mat4(vec4(2, 1, 0, 1), vec4(0, 3, 1, 0), vec4(1, 0, 4, 2), vec4(0, 1, 0, 1)) }
      local ok = 0
      for _, m in ipairs(ms) do
        if glm.allEqual(glm.inverseTranspose(m), glm.transpose(glm.inverse(m)), 1e-6) then ok = ok + 1 end
      end
      return ok, glm.inverseTranspose(ms[1])[2] ]], "3, vec2(-2.000000, 1.000000)" },
  { "glm.affineInverse(mat2x4())", "error: bad argument #1 to 'affineInverse' (symmetric matrix expected, got matrix)" },
  -- transposes and products
  { "glm.transpose(mat2x3(vec3(1, 2, 3), vec3(4, 5, 6)))", "mat3x2((1.000000, 4.000000), (2.000000, 5.000000), (3.000000, 6.000000))" },
  { "local out = mat4() local r = glm.transpose(mat2x3(), out) return same_object(r, out), #out, out[1].n", "true, 3, 2" },
  { "glm.transpose(vec2(1, 2))", "error: bad argument #1 to 'transpose' (matrix expected, got vector)" },
  { "glm.matrixCompMult(mat2(vec2(1, 2), vec2(3, 4)), mat2(vec2(2, 2), vec2(3, 3)))", "mat2x2((2.000000, 4.000000), (9.000000, 12.000000))" },
  { "glm.matrixCompMult(mat4(2), mat4(3))[4]", "vec4(0.000000, 0.000000, 0.000000, 6.000000)" },
  { "glm.matrixCompMult(mat3(), mat3x4())", "error: invalid matrix structure" },
  { "glm.matrixCompMult(1, mat3())", "error: bad argument #1 to 'matrixCompMult' (matrix expected, got number)" },
  { "glm.outerProduct(vec2(1, 2), vec3(1, 2, 3))", "mat3x2((1.000000, 2.000000), (2.000000, 4.000000), (3.000000, 6.000000))" },
  { "local m = glm.outerProduct(vec2(1, 2), vec4(1, 2, 3, 4)) return #m, m[1].n", "4, 2" },
  { "glm.outerProduct(vec2(1, 2), 3)", "error: bad argument #2 to 'outerProduct' (vector expected, got number)" },
  { "glm.outerProduct(quat(1, 0, 0, 0), vec2(1, 2))", "error: bad argument #1 to 'outerProduct' (vector expected, got vector)" },
  -- columns and rows, counted from 0
  { "local m = mat3x4(vec4(1, 2, 3, 4), vec4(5, 6, 7, 8), vec4(9, 10, 11, 12)) return glm.column(m, 0), glm.getColumn(m, 2), glm.row(m, 0), glm.getRow(m, 3)",
    "vec4(1.000000, 2.000000, 3.000000, 4.000000), vec4(9.000000, 10.000000, 11.000000, 12.000000), vec3(1.000000, 5.000000, 9.000000), vec3(4.000000, 8.000000, 12.000000)" },
  { "local m = mat2(vec2(1, 2), vec2(3, 4)) return glm.row(m, 1), glm.row(m, 2), glm.row(m, -1)",
    "vec2(2.000000, 4.000000), vec2(1.000000, 3.000000), vec2(1.000000, 3.000000)" },
  { "glm.column(mat3x2(vec2(1, 2), vec2(3, 4), vec2(5, 6)), 1), glm.row(mat3x2(vec2(1, 2), vec2(3, 4), vec2(5, 6)), 1)",
    "vec2(3.000000, 4.000000), vec3(2.000000, 4.000000, 6.000000)" },
  { "glm.column(mat2(), 2)", "error: bad argument #2 to 'column' (column index out of range)" },
  { "glm.column(mat2(), -1)", "error: bad argument #2 to 'column' (column index out of range)" },
  { "glm.column(mat2(), '1.5')", "error: bad argument #2 to 'column' (number has no integer representation)" },
  { "glm.row(vec2(1, 2), 0)", "error: bad argument #1 to 'row' (matrix expected, got vector)" },
  -- the affine bottom row
  { "glm.containsProjection(mat4()), glm.containsProjection(glm.perspective(1, 1, 1, 10)), glm.containsProjection(mat4(), 0)",
    "true, false, false" },
  { "local m = mat4() m[1] = vec4(1, 0, 0, 1e-3) return glm.containsProjection(m), glm.containsProjection(m, 1e-2), glm.containsProjection(m, nil)",
    "false, true, false" },
  { "glm.containsProjection(mat3())", "error: invalid matrix structure" },
  { "local out = mat2(7) pcall(glm.inverse, mat2x3(), out) pcall(glm.matrixCompMult, mat2(), mat3(), out) return #out, out[1]",
    "2, vec2(7.000000, 0.000000)" },
}
