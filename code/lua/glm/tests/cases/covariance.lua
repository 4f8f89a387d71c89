-- Covariance of point tables (relative and centred, the output position,
-- the table walk's errors) and the symmetric eigen decomposition (sorted
-- largest first, the output matrix, eigenpairs of random covariances).
return {
  { "glm.findEigenvaluesSymReal(mat2())", "2, vec2(1.000000, 1.000000), mat2x2((1.000000, 0.000000), (0.000000, 1.000000))" },
  { "glm.findEigenvaluesSymReal(mat2(vec2(1, 0), vec2(0, 3)))", "2, vec2(3.000000, 1.000000), mat2x2((0.000000, 1.000000), (1.000000, 0.000000))" },
  { "local out = mat3() local n, v, m = glm.findEigenvaluesSymReal(mat2(2), out) return n, v, same_object(m, out), #out, out[1].n", "2, vec2(2.000000, 2.000000), true, 2, 2" },
  { "glm.findEigenvaluesSymReal(mat3x2())", "error: bad argument #1 to 'findEigenvaluesSymReal' (symmetric matrix expected, got matrix)" },
  { "glm.findEigenvaluesSymReal(vec2(1, 2))", "error: bad argument #1 to 'findEigenvaluesSymReal' (symmetric matrix expected, got vector)" },
  { "local n = glm.findEigenvaluesSymReal(mat2(vec2(1, 2), vec2(3, 4))) return n", "2" },
  -- a solver that gives up answers 0 with the zero vector and the identity, never unwritten values
  { "glm.findEigenvaluesSymReal(mat3(vec3(1, 0/0, 0), vec3(0/0, 1, 0), vec3(0, 0, 1)))",
    "0, vec3(0.000000, 0.000000, 0.000000), mat3x3((1.000000, 0.000000, 0.000000), (0.000000, 1.000000, 0.000000), (0.000000, 0.000000, 1.000000))" },
  { "glm.computeCovarianceMatrix({ vec2(1, 2) }), glm.computeCovarianceMatrix({ vec2(1, 2) }, vec2(1, 2))",
    "mat2x2((1.000000, 2.000000), (2.000000, 4.000000)), mat2x2((0.000000, 0.000000), (0.000000, 0.000000))" },
  { "glm.computeCovarianceMatrix({ vec3(1, 0, 0), vec3(-1, 0, 0) })",
    "mat3x3((1.000000, 0.000000, 0.000000), (0.000000, 0.000000, 0.000000), (0.000000, 0.000000, 0.000000))" },
  { [[local out = mat4()
      local a = glm.computeCovarianceMatrix({ vec2(1, 2) }, vec3(1, 2, 3))
      local b = glm.computeCovarianceMatrix({ vec2(1, 2) }, out)
      local c = glm.computeCovarianceMatrix({ vec2(1, 2) }, vec2(0, 0), out)
      return a == b, same_object(b, out), same_object(c, out), #out]], "true, true, true, 2" },
  { "glm.computeCovarianceMatrix({ vec4(1, 2, 3, 4), vec4(3, 2, 1, 0) }, vec4(2, 2, 2, 2))[1]", "vec4(1.000000, 0.000000, -1.000000, -2.000000)" },
  { "glm.computeCovarianceMatrix({})", "error: bad argument #1 to 'computeCovarianceMatrix' (vector array expected, got table)" },
  { "glm.computeCovarianceMatrix({ quat(1, 0, 0, 0) })", "error: bad argument #1 to 'computeCovarianceMatrix' (vector array expected, got table)" },
  { "glm.computeCovarianceMatrix(vec3(1, 2, 3))", "error: bad argument #1 to 'computeCovarianceMatrix' (table expected, got vector)" },
  { "glm.computeCovarianceMatrix({ vec3(1, 0, 0), vec4(1, 0, 0, 0) })", "error: Invalid table index: 2 for vector3" },
  { "glm.computeCovarianceMatrix({ vec3(1, 0, 0), vec3(1, 0, 0), 5, vec3(0, 0, 0) })", "error: Invalid table index: 3 for vector3" },
  { "local t = setmetatable({ vec2(1, 1) }, { __index = function() return vec2(9, 9) end, __len = function() return 5 end }) return glm.computeCovarianceMatrix(t)[1]",
    "vec2(1.000000, 1.000000)" },
  -- eigenpairs of random covariance matrices: M v = lambda v, sorted largest first
  { [[math.randomseed(48)
      local bad = 0
      for _, d in ipairs({ 2, 3, 4 }) do
        for _ = 1, 200 do
          local points = {}
          for i = 1, 20 do
            local c = {}
            for k = 1, d do c[k] = math.random() * 10 - 5 end
            points[i] = _G["vec" .. d](table.unpack(c))
          end
          local m = glm.computeCovarianceMatrix(points, points[1])
          local n, values, vectors = glm.findEigenvaluesSymReal(m)
          if n ~= d then bad = bad + 1 end
          for k = 1, d do
            local v = vectors[k]
            local scale = math.max(1, math.abs(values[1]))
            if not glm.allEqual(glm.mat_mul(m, v), v * values[k], 1e-4 * scale) then bad = bad + 1 end
            if math.abs(glm.length(v) - 1) > 1e-4 then bad = bad + 1 end
            if k > 1 and values[k] > values[k - 1] then bad = bad + 1 end
          end
        end
      end
      return bad]], "0" },
}
