-- Matrices and blobs are collected; vectors are values.
return {
  { "local t = setmetatable({}, {__mode = 'k'}) t[mat4()] = 1 collectgarbage() return next(t)", "nil" },
  { "local t = setmetatable({}, {__mode = 'v'}) t[1] = mat4() collectgarbage() return t[1]", "nil" },
  { "local m = mat4() local t = setmetatable({}, {__mode = 'v'}) t[1] = m collectgarbage() return rawequal(t[1], m)", "true" },
  { "local t = setmetatable({}, {__mode = 'v'}) t[1] = vector3(1, 2, 3) t[2] = quat() collectgarbage() return t[1], t[2]",
    "vec3(1.000000, 2.000000, 3.000000), quat(1.000000, {0.000000, 0.000000, 0.000000})" },
  { "local t = setmetatable({}, {__mode = 'v'}) t[1] = string.rep('x', 100) collectgarbage() return #t[1]", "100" },
  { "debug.setmetatable(vector2(0, 0), {__index = {tag = 1}}) collectgarbage() collectgarbage() return vector2(1, 1).tag", "1" },
  { "local before = collectgarbage('count') for i = 1, 20000 do local m = mat4() * mat4() end collectgarbage() return collectgarbage('count') - before < 64", "true" },
  { "collectgarbage('generational') local keep = {} for i = 1, 10000 do keep[i % 10 + 1] = mat3(i) end collectgarbage() collectgarbage('incremental') return keep[1][1].x, keep[10][1]",
    "10000.0, vec3(9999.000000, 0.000000, 0.000000)" },
}
