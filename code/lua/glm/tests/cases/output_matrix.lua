-- The output-matrix rule, for every function with a matrix result: a
-- matrix of another shape at the output position comes back raw-equal
-- and reshaped; any other value there is ignored and a new matrix
-- returned; a failing call leaves the output matrix untouched.
--
-- Each row: the function, its operands (Lua source), the result's shape,
-- and operands that make the same call fail.
local rows = {
  { "mat_add", "mat3x2(), 1", "3x2", "mat3x2(), mat2()" },
  { "mat_add", "mat2x4(), mat2x4()", "2x4", "mat2x4(), true" },
  { "mat_sub", "mat4x3(), 2", "4x3", "mat4x3(), '2'" },
  { "mat_negate", "mat3x3()", "3x3", "vec3(1, 2, 3)" },
  { "mat_mul", "2, mat2x3()", "2x3", "2, 3" },
  { "mat_mul", "mat3x4(), 0.5", "3x4", "mat3x4(), {}" },
  { "mat_mul", "mat2x3(), mat3x2()", "3x3", "mat2x3(), mat2x3()" },
  { "mat_mul", "mat4x2(), mat2x4()", "2x2", "mat4x2(), mat4x2()" },
  { "mat3_cast", "quat(1, 0, 0, 0)", "3x3", "vec4(1, 0, 0, 0)" },
  { "toMat3", "quat(1, 0, 0, 0)", "3x3", "mat3()" },
  { "mat4_cast", "quat(1, 0, 0, 0)", "4x4", "1" },
  { "toMat4", "quat(1, 0, 0, 0)", "4x4", "nil" },
  { "rotateNormalizedAxis", "mat3x4(), 1, vec3(0, 0, 1)", "3x4", "mat3x4(), 1, vec2(0, 1)" },
  { "rotateNormalizedAxis", "mat4x3(), 1, vec3(0, 0, 1)", "4x3", "mat2(), 1, vec3(0, 0, 1)" },
  { "inverse", "mat3(2)", "3x3", "mat3x2()" },
  { "affineInverse", "mat4()", "4x4", "mat4x3()" },
  { "inverseTranspose", "mat3()", "3x3", "'x'" },
  { "transpose", "mat2x4()", "4x2", "vec4(1, 2, 3, 4)" },
  { "matrixCompMult", "mat3x2(), mat3x2()", "3x2", "mat3x2(), mat2x3()" },
  { "outerProduct", "vec3(1, 2, 3), vec2(1, 2)", "2x3", "vec3(1, 2, 3), quat(1, 0, 0, 0)" },
  { "identity", "3, 4", "3x4", "3, 5" },
  { "lookAt", "vec3(1, 1, 1), vec3(0, 0, 0), vec3(0, 0, 1)", "4x4", "vec3(1, 1, 1), vec3(0, 0, 0)" },
  { "lookAtRH", "vec3(1, 1, 1), vec3(0, 0, 0), vec3(0, 0, 1)", "4x4", "vec3(1, 1, 1), vec2(0, 0), vec3(0, 0, 1)" },
  { "lookAtLH", "vec3(1, 1, 1), vec3(0, 0, 0), vec3(0, 0, 1)", "4x4", "vec4(1, 1, 1, 1), vec3(0, 0, 0), vec3(0, 0, 1)" },
  { "lookRotation", "vec3(0, 0, -1), vec3(0, 1, 0)", "3x3", "vec3(0, 0, -1)" },
  { "lookRotationRH", "vec3(0, 0, -1), vec3(0, 1, 0)", "3x3", "vec3(0, 0, -1), 1" },
  { "lookRotationLH", "vec3(0, 0, 1), vec3(0, 1, 0)", "3x3", "quat(1, 0, 0, 0), vec3(0, 1, 0)" },
  { "billboard", "vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)", "3x3", "vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0)" },
  { "billboardRH", "vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)", "3x3", "vec3(0, 0, 5)" },
  { "billboardLH", "vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)", "3x3", "1, 2, 3, 4" },
  { "pickMatrix", "vec2(5, 5), vec2(2, 2), vec4(0, 0, 10, 10)", "4x4", "vec2(5, 5), vec2(2, 2), vec3(0, 0, 10)" },
  { "ortho", "0, 2, 0, 2", "4x4", "0, 2, 0" },
  { "ortho", "0, 2, 0, 2, 1, 3", "4x4", "0, 2, 0, {}" },
  { "tweakedInfinitePerspective", "1, 1, 0.1", "4x4", "1, 1" },
  { "tweakedInfinitePerspective", "1, 1, 0.1, 0.5", "4x4", "1, {}, 0.1, 0.5" },
  { "matrixCross3", "vec3(1, 2, 3)", "3x3", "vec4(1, 2, 3, 4)" },
  { "matrixCross4", "vec3(1, 2, 3)", "4x4", "quat(1, 0, 0, 0)" },
  { "fliplr", "mat2x3()", "2x3", "vec2(1, 2)" },
  { "flipud", "mat4x2()", "4x2", "{}" },
  { "qr_decompose", "mat3()", "3x3", "mat3x2()" },
  { "rq_decompose", "mat2()", "2x2", "mat2x4()" },
  { "axisAngleMatrix", "vec3(0, 0, 1), 1", "4x4", "vec3(0, 0, 1)" },
  { "extractMatrixRotation", "mat4()", "4x4", "mat3()" },
  { "interpolate", "mat4(), mat4(), 0.5", "4x4", "mat4(), mat4x3(), 0.5" },
  { "colMajor2", "vec2(1, 2), vec2(3, 4)", "2x2", "vec2(1, 2), vec3(3, 4, 5)" },
  { "colMajor3", "mat3()", "3x3", "mat4()" },
  { "colMajor4", "vec4(1), vec4(2), vec4(3), vec4(4)", "4x4", "vec4(1), vec4(2), vec4(3)" },
  { "rowMajor2", "mat2()", "2x2", "mat3()" },
  { "rowMajor3", "vec3(1), vec3(2), vec3(3)", "3x3", "vec3(1), vec3(2), vec2(3)" },
  { "rowMajor4", "mat4()", "4x4", "mat4x3()" },
  { "colMajor", "vec3(1), vec3(2), vec3(3)", "3x3", "mat3x2()" },
  { "rowMajor", "mat4()", "4x4", "1" },
  { "adjugate", "mat3()", "3x3", "mat3x4()" },
  { "diagonal2x2", "vec2(1, 2)", "2x3", "vec3(1, 2, 3)" },
  { "diagonal2x3", "vec2(1, 2)", "2x3", "vec3(1, 2, 3)" },
  { "diagonal2x4", "vec2(1, 2)", "2x4", "1" },
  { "diagonal3x2", "vec2(1, 2)", "3x2", "vec4(1, 2, 3, 4)" },
  { "diagonal3x3", "vec3(1, 2, 3)", "3x3", "vec2(1, 2)" },
  { "diagonal3x4", "vec3(1, 2, 3)", "3x4", "quat(1, 0, 0, 0)" },
  { "diagonal4x2", "vec2(1, 2)", "4x2", "mat2()" },
  { "diagonal4x3", "vec3(1, 2, 3)", "4x3", "nil" },
  { "diagonal4x4", "vec4(1, 2, 3, 4)", "4x4", "vec3(1, 2, 3)" },
  { "proj2D", "mat3(), vec3(1, 0, 0)", "3x3", "mat4(), vec3(1, 0, 0)" },
  { "proj3D", "mat4(), vec3(1, 0, 0)", "4x4", "mat4(), vec2(1, 0)" },
  { "shearX2D", "mat3(), 2", "3x3", "mat3()" },
  { "shearY2D", "mat3(), 2", "3x3", "mat2(), 2" },
  { "shearX", "mat3(), 2", "3x3", "mat3(), {}" },
  { "shearY", "mat3(), 2", "3x3", "mat4(), 2" },
  { "shearX3D", "mat4(), 2, 3", "4x4", "mat4(), 2" },
  { "shearY3D", "mat4(), 2, 3", "4x4", "mat3(), 2, 3" },
  { "shearZ3D", "mat4(), 2, 3", "4x4", "mat4(), 'x', 3" },
  { "scaleBias", "2, 5", "4x4", "2" },
  { "scaleBias", "mat4(), 2, 5", "4x4", "mat4(), 2" },
}

-- the clip-space family: every name after the numbers it reads
local clipspace = {
  { "-1, 1, -1, 1, 1, 3", "frustum", "frustumLH", "frustumLH_NO", "frustumLH_ZO", "frustumNO", "frustumRH",
    "frustumRH_NO", "frustumRH_ZO", "frustumZO", "orthoLH", "orthoLH_NO", "orthoLH_ZO", "orthoNO", "orthoRH",
    "orthoRH_NO", "orthoRH_ZO", "orthoZO" },
  { "1, 1.5, 0.1, 100", "perspective", "perspectiveLH", "perspectiveLH_NO", "perspectiveLH_ZO", "perspectiveNO",
    "perspectiveRH", "perspectiveRH_NO", "perspectiveRH_ZO", "perspectiveZO" },
  { "1, 800, 600, 0.1, 100", "perspectiveFov", "perspectiveFovLH", "perspectiveFovLH_NO", "perspectiveFovLH_ZO",
    "perspectiveFovNO", "perspectiveFovRH", "perspectiveFovRH_NO", "perspectiveFovRH_ZO", "perspectiveFovZO" },
  { "1, 1.5, 0.1", "infinitePerspective", "infinitePerspectiveLH", "infinitePerspectiveRH" },
}
for _, group in ipairs(clipspace) do
  local args = group[1]
  local failing = (args:gsub("[^,]*$", " 'x'"))
  for i = 2, #group do
    rows[#rows + 1] = { group[i], args, "4x4", failing }
  end
end

local cases = {}
for _, row in ipairs(rows) do
  local name, args, shape, failing = row[1], row[2], row[3], row[4]
  local c, r = shape:match("(%d)x(%d)")
  local call = "glm." .. name .. "(" .. args
  -- reshaped into a matrix of another shape, the same object returned
  cases[#cases + 1] = {
    "local out = " .. (shape == "2x2" and "mat4()" or "mat2()") .. " local res = " .. call .. ", out)"
      .. " return same_object(res, out), #out, out[1].n",
    "true, " .. c .. ", " .. r }
  -- a number or a table there: a new matrix, the value unchanged
  cases[#cases + 1] = {
    "local t = {} local a = " .. call .. ", t) local b = " .. call .. ", 7)"
      .. " return type(a), type(b), next(t), same_object(a, b), #a, a[1].n",
    '"matrix", "matrix", nil, false, ' .. c .. ", " .. r }
  -- omitted: a new matrix on every call
  cases[#cases + 1] = {
    "return same_object(" .. call .. "), " .. call .. "))", "false" }
  -- a failing call leaves the output as it was
  cases[#cases + 1] = {
    "local out = mat2(7) local ok = pcall(glm." .. name .. ", " .. failing .. ", out)"
      .. " return ok, #out, out[1], out[2]",
    "false, 2, vec2(7.000000, 0.000000), vec2(0.000000, 7.000000)" }
end
-- two outputs in a row: the first is consumed, so the second is not looked at
cases[#cases + 1] = {
  "local a, b = mat4(), mat4() local r = glm.mat_add(mat2(), 1, a, b) return same_object(r, a), #b",
  "true, 4" }
-- a 3x2 result written into a 4x4 object reads back with vector2 columns
cases[#cases + 1] = {
  "local out = mat4() glm.mat_add(mat3x2(), 0, out) return #out, out[1], out[3]",
  "3, vec2(1.000000, 0.000000), vec2(0.000000, 0.000000)" }
-- with an output matrix nothing is allocated: the collector's count stays
cases[#cases + 1] = {
  [[collectgarbage("collect") collectgarbage("stop")
    local a, b, out, eye, centre, up = mat4(2), mat4(3), mat4(), vec3(1, 2, 3), vec3(0, 0, 0), vec3(0, 0, 1)
    local before = collectgarbage("count")
    for _ = 1, 100000 do
      glm.mat_mul(a, b, out) glm.inverse(a, out) glm.lookAt(eye, centre, up, out) glm.transpose(a, out)
    end
    local grown = collectgarbage("count") - before
    collectgarbage("restart")
    return grown]], "0.0" }
return cases
