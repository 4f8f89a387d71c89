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
}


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
return cases
