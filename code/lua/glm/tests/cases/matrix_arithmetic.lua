-- mat_add, mat_sub, mat_mul and mat_negate: operand forms, shapes, the
-- output matrix and the errors.
return {
  { "glm.mat_add(mat2(), 1)", "mat2x2((2.000000, 1.000000), (1.000000, 2.000000))" },
  { "local m = mat3x2(vec2(1, 2), vec2(3, 4), vec2(5, 6)) return glm.allEqual(glm.mat_sub(m, m), mat3x2(0))", "true" },
  { "glm.mat_add(mat2(0), 2^24 + 1)[1]", "vec2(16777216.000000, 16777216.000000)" },
  { "glm.mat_sub(mat2(), mat2(2))", "mat2x2((-1.000000, 0.000000), (0.000000, -1.000000))" },
  { "glm.mat_add(mat2(), '1')", "error: invalid matrix structure" },
  { "glm.mat_add(mat2(), true)", "error: invalid matrix structure" },
  { "glm.mat_add(mat2())", "error: invalid matrix structure" },
  { "glm.mat_add(mat2(), mat3())", "error: invalid matrix structure" },
  { "glm.mat_add(1, mat2())", "error: bad argument #1 to 'mat_add' (number or vector or matrix expected, got number)" },
  { "glm.mat_sub(vec2(1, 2), 1)", "error: bad argument #1 to 'mat_sub' (number or vector or matrix expected, got vector)" },
  { "local out = mat4() local r = glm.mat_add(mat2(), mat2(), out) return same_object(r, out), #out, out[1]",
    "true, 2, vec2(2.000000, 0.000000)" },
  { "local m = mat2() local r = glm.mat_add(m, m, m) return same_object(r, m), m[2]", "true, vec2(0.000000, 2.000000)" },
  { "local t = {} local r = glm.mat_add(mat2(), 1, t) return type(r), next(t)", '"matrix", nil' },
  -- negation: four-row columns compute 0 - x, so +0 stays +0
  { "1 / glm.mat_negate(mat2(0))[1][1], 1 / glm.mat_negate(mat2x4(0))[1][1]", "-inf, inf" },
  { "1 / glm.mat_negate(mat3(-0.0))[1][1], 1 / glm.mat_negate(mat4(-0.0))[1][1]", "inf, inf" },
  { "local out = mat2() local r = glm.mat_negate(mat3(), out) return same_object(r, out), #out, out[1]",
    "true, 3, vec3(-1.000000, -0.000000, -0.000000)" },
  { "glm.mat_negate(1)", "error: bad argument #1 to 'mat_negate' (matrix expected, got number)" },
  -- products with scalars
  { "local m = mat2(vec2(1, 2), vec2(3, 4)) return glm.mat_mul(2, m) == glm.mat_mul(m, 2), glm.mat_mul(2, m)[2]",
    "true, vec2(6.000000, 8.000000)" },
  { "local m = mat2(vec2(1, 2), vec2(3, 4)) return glm.mat_mul(true, m) == m, glm.mat_mul(false, m)[2]",
    "true, vec2(0.000000, 0.000000)" },
  { "glm.mat_mul(mat2(), true)", "error: bad argument #1 to 'mat_mul' (number or vector or matrix expected, got matrix)" },
  { "glm.mat_mul(2, 3)", "error: invalid matrix structure" },
  { "glm.mat_mul(2)", "error: invalid matrix structure" },
  { "glm.mat_mul(vec3(1, 2, 3), 2)", "vec3(2.000000, 4.000000, 6.000000)" },
  -- the nine matrix products, and a defined product that is not among them
  { [=[local shapes = { {2,2}, {2,3}, {2,4}, {3,2}, {3,3}, {3,4}, {4,2}, {4,3}, {4,4} }
      local out = {}
      for _, s in ipairs(shapes) do
        local a, b = _G["mat" .. s[1] .. "x" .. s[2]](), _G["mat" .. s[2] .. "x" .. s[1]]()
        local r = glm.mat_mul(a, b)
        out[#out + 1] = #r .. "x" .. r[1].n
      end
      return table.concat(out, " ")]=], '"2x2 3x3 4x4 2x2 3x3 4x4 2x2 3x3 4x4"' },
  { "glm.mat_mul(mat2x3(vec3(1, 2, 3), vec3(4, 5, 6)), mat3x2(vec2(1, 0), vec2(0, 1), vec2(1, 1)))",
    "mat3x3((1.000000, 2.000000, 3.000000), (4.000000, 5.000000, 6.000000), (5.000000, 7.000000, 9.000000))" },
  { "glm.mat_mul(mat2x2(), mat3x2())", "error: invalid matrix structure" },
  -- matrix times vector, vector times matrix
  { "glm.mat_mul(mat3x2(vec2(1, 2), vec2(3, 4), vec2(5, 6)), vec3(1, 1, 1))", "vec2(9.000000, 12.000000)" },
  { "glm.mat_mul(mat3x2(), vec2(1, 1))", "error: bad argument #2 to 'mat_mul' (vector3 expected, got vector)" },
  { "glm.mat_mul(mat4(), quat(1, 0, 0, 0))", "error: bad argument #2 to 'mat_mul' (vector4 expected, got vector)" },
  { "glm.mat_mul(vec2(1, 2), mat3x2(vec2(1, 2), vec2(3, 4), vec2(5, 6)))", "vec3(5.000000, 11.000000, 17.000000)" },
  { "glm.mat_mul(vec3(1, 2, 3), mat3x2())", "error: invalid matrix structure" },
  { "glm.mat_mul(vec3(1, 2, 3), vec3(2, 3, 4))", "vec3(2.000000, 6.000000, 12.000000)" },
  { "glm.mat_mul(vec3(1, 2, 3), vec2(2, 3))", "error: bad argument #2 to 'mat_mul' (vector3 expected, got vector)" },
  { "glm.mat_mul(vec4(1, 2, 3, 4), quat(1, 0, 0, 0))", "error: bad argument #2 to 'mat_mul' (vector4 expected, got vector)" },
  { "glm.mat_mul(vec2(1, 2), 'x')", "error: bad argument #1 to 'mat_mul' (number or vector or matrix expected, got vector)" },
  { "glm.mat_mul(quat(1, 0, 0, 0), 2)", "error: bad argument #1 to 'mat_mul' (number or vector or matrix expected, got vector)" },
  { "glm.mat_mul('2', mat2())", "error: bad argument #1 to 'mat_mul' (number or vector or matrix expected, got string)" },
  { "local out = mat2(5) local v = glm.mat_mul(mat2(), vec2(1, 2), out) return v, out[1]",
    "vec2(1.000000, 2.000000), vec2(5.000000, 0.000000)" },
  { "local a = mat2(vec2(1, 2), vec2(3, 4)) local r = glm.mat_mul(a, a, a) return same_object(r, a), a[1], a[2]",
    "true, vec2(7.000000, 10.000000), vec2(15.000000, 22.000000)" },
}
