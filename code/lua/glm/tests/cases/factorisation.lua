-- Cross-product matrices, decompose, flips and the QR and RQ
-- factorisations with their two outputs.
return {
  { "local x, v = vec3(1, 2, 3), vec3(-2, 0.5, 4) return glm.allEqual(glm.mat_mul(glm.matrixCross3(x), v), cross(x, v), 1e-6)", "true" },
  { "local m = glm.matrixCross4(vec3(1, 2, 3)) return m[4], glm.row(m, 3), glm.determinant(m)",
    "vec4(0.000000, 0.000000, 0.000000, 0.000000), vec4(0.000000, 0.000000, 0.000000, 0.000000), 0.0" },
  { "glm.matrixCross3(vec2(1, 2))", "error: bad argument #1 to 'matrixCross3' (vector3 expected, got vector)" },
  -- decompose: scale, orientation, translation, skew, perspective
  { [[local q = glm.angleAxis(0.5, vec3(0, 0, 1))
      local m = glm.mat4_cast(q) m[1] = m[1] * 2 m[2] = m[2] * 3 m[3] = m[3] * 4 m[4] = vec4(5, 6, 7, 1)
      local s, o, t, k, p = glm.decompose(m)
      return glm.allEqual(s, vec3(2, 3, 4), 1e-5), glm.allEqual(o, q, 1e-5), t, glm.allEqual(k, vec3(0, 0, 0), 1e-5), p]],
    "true, true, vec3(5.000000, 6.000000, 7.000000), true, vec4(0.000000, 0.000000, 0.000000, 1.000000)" },
  -- rotations of every trace: the orientation is the rotation, up to sign
  { [[local ok = 0
      for _, q in ipairs({ glm.angleAxis(0.3, vec3(0, 0, 1)), glm.angleAxis(3, vec3(1, 0, 0)), glm.angleAxis(3, vec3(0, 1, 0)),
                           glm.angleAxis(3, vec3(0, 0, 1)), glm.angleAxis(2.5, norm(vec3(1, 2, 3))) }) do
        local _, o = glm.decompose(glm.mat4_cast(q))
        if glm.allEqual(o, q, 1e-5) or glm.allEqual(o, -q, 1e-5) then ok = ok + 1 end
      end
      return ok]], "5" },
  { "local s = glm.decompose(mat4(vec4(-1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0), vec4(0, 0, 0, 1))) return s",
    "vec3(-1.000000, -1.000000, -1.000000)" },
  { "local m = mat4() m[4] = vec4(0, 0, 0, 0) return select('#', glm.decompose(m)), glm.decompose(m)", "1, nil" },
  { "glm.decompose(mat3())", "error: invalid matrix structure" },
  { "glm.decompose(mat4x3())", "error: invalid matrix structure" },
  -- flips
  { "glm.fliplr(mat2x3(vec3(1, 2, 3), vec3(4, 5, 6))), glm.flipud(mat2x3(vec3(1, 2, 3), vec3(4, 5, 6)))",
    "mat2x3((4.000000, 5.000000, 6.000000), (1.000000, 2.000000, 3.000000)), mat2x3((3.000000, 2.000000, 1.000000), (6.000000, 5.000000, 4.000000))" },
  { "local m = mat4x2(vec2(1, 2), vec2(3, 4), vec2(5, 6), vec2(7, 8)) return glm.fliplr(glm.fliplr(m)) == m, glm.flipud(glm.flipud(m)) == m", "true, true" },
  { "glm.fliplr(quat(1, 0, 0, 0))", "error: bad argument #1 to 'fliplr' (matrix expected, got vector)" },
  -- factorisations and their two outputs
  { "local q, r = glm.qr_decompose(mat3()) return q == mat3(), r == mat3()", "true, true" },
  -- Q.R and R.Q rebuild the matrix; a 4x4 normalises its columns with
  -- GLM's approximate four-lane reciprocal square root, hence its looser bound
  { [[local ok = {}
      for _, m in ipairs({ mat2(vec2(3, 1), vec2(2, 5)), mat3(vec3(2, 1, 0), vec3(0, 3, 1), vec3(1, 0, 4)),
                            mat4(vec4(2, 1, 0, 1), vec4(0, 3, 1, 0), vec4(1, 0, 4, 2), vec4(0, 1, 0, 1)) }) do
        local eps = #m == 4 and 2e-3 or 1e-5
        local q, r = glm.qr_decompose(m)
        local r2, q2 = glm.rq_decompose(m)
        ok[#ok + 1] = glm.allEqual(glm.mat_mul(q, r), m, eps) and glm.allEqual(glm.mat_mul(r2, q2), m, eps)
           and glm.allEqual(glm.mat_mul(glm.transpose(q), q), glm.identity(#m, #m), eps)
      end
      return table.unpack(ok)]], "true, true, true" },
  { "local q, r = glm.qr_decompose(mat3(vec3(1, 2, 3), vec3(0, 4, 5), vec3(0, 0, 6))) return glm.row(r, 2).x, glm.row(r, 2).y, glm.row(r, 1).x", "0.0, 0.0, 0.0" },
  { "local a, b = mat2(), mat3() local q, r = glm.qr_decompose(mat4(2), a, b) return same_object(q, a), same_object(r, b), #a, #b",
    "true, true, 4, 4" },
  { "local q, r = glm.qr_decompose(mat2(), 5, mat4()) return #q, #r, type(q), same_object(q, r)", '2, 2, "matrix", false' },
  { "local a = mat4() local r, q = glm.rq_decompose(mat2(), a) return same_object(r, a), same_object(q, a), #a", "true, false, 2" },
  { "glm.qr_decompose(mat2x3())", "error: bad argument #1 to 'qr_decompose' (symmetric matrix expected, got matrix)" },
  { "glm.rq_decompose(vec2(1, 2))", "error: bad argument #1 to 'rq_decompose' (symmetric matrix expected, got vector)" },
}
