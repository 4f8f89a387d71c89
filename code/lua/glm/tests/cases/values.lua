-- hash, the direction vectors and unpack.
local combine = [[
local function fnv(bytes)
  local h = 0xcbf29ce484222325
  for i = 1, #bytes do h = (h ~ bytes:byte(i)) * 0x100000001b3 end
  return h
end
local function comb(seed, h) return seed ~ (h + 0x9e3779b9 + (seed << 6) + (seed >> 2)) end
local function fh(x) return fnv(string.pack('<f', x)) end
]]
return {
  { "string.format('%x', glm.hash(false)), string.format('%x', glm.hash(true))", '"af63bd4c8601b7df", "af63bc4c8601b62c"' },
  { "glm.hash(false) < 0, glm.hash(true) < 0", "true, true" },
  { "glm.hash(0) == glm.hash(0.0), glm.hash(0.0) == glm.hash(-0.0), glm.hash(1) == glm.hash(1.0)", "true, true, false" },
  { combine .. "return glm.hash(1) == fnv(string.pack('<i8', 1)), glm.hash(1.5) == fnv(string.pack('<d', 1.5))", "true, true" },
  { combine .. "return glm.hash(vec2(1, 2)) == comb(comb(0, fh(1)), fh(2))", "true" },
  { "glm.hash(vec2(-0.0, 0)) == glm.hash(vec2(0, 0)), glm.hash(vec3(1, 2, 3)) == glm.hash(vec4(1, 2, 3, 0))", "true, false" },
  { "local q = quat(4, 1, 2, 3) return glm.hash(q) == glm.hash(vec4(q[1], q[2], q[3], q[4]))", "true" },
  { combine .. [[local m = mat3x2(vec2(1, 2), vec2(3, 4), vec2(5, 6))
      return glm.hash(m) == comb(comb(comb(0, glm.hash(m[1])), glm.hash(m[2])), glm.hash(m[3]))]], "true" },
  { "local a, b, c = glm.hash(1, vec2(1, 2), mat2()) return a == glm.hash(1), b == glm.hash(vec2(1, 2)), c == glm.hash(mat2())",
    "true, true, true" },
  { "local s = 'short' return glm.hash(s) == glm.hash('short')", "true" },
  { "local a, b = string.rep('x', 64), string.rep('x', 63) .. 'x' return glm.hash(a) ~= glm.hash(b)", "true" },
  { "glm.hash(nil)", "error: bad argument #1 to 'hash' (vector or quat or matrix expected, got nil)" },
  { "glm.hash({})", "error: bad argument #1 to 'hash' (vector or quat or matrix expected, got table)" },
  { "glm.hash(1, string.blob('x'))", "error: bad argument #2 to 'hash' (vector or quat or matrix expected, got string)" },
  { "select('#', glm.hash())", "0" },
  { "select('#', glm.hash(table.unpack((function() local t = {} for i = 1, 5000 do t[i] = i end return t end)())))", "5000" },
  -- direction vectors
  { "glm.up(5), glm.right(), glm.forward(), glm.forwardRH(), glm.forwardLH()",
    "vec3(0.000000, 0.000000, 1.000000), vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000), vec3(0.000000, -1.000000, 0.000000)" },
  { "glm.forward == glm.forwardRH, 1 / glm.up().x", "true, inf" },
  -- unpack
  { "glm.unpack(vec3(1, 2, 3), 4, mat2())", "1.0, 2.0, 3.0, 4, vec2(1.000000, 0.000000), vec2(0.000000, 1.000000)" },
  { "glm.unpack(quat(4, 1, 2, 3))", "4.0, 1.0, 2.0, 3.0" },
  { "glm.unpack(nil)", "nil" },
  { "select('#', glm.unpack())", "0" },
  { "select('#', glm.unpack(table.unpack((function() local t = {} for i = 1, 3000 do t[i] = vec4(i) end return t end)())))", "12000" },
  { "select('#', glm.unpack(table.unpack((function() local t = {} for i = 1, 5000 do t[i] = i end return t end)())))", "5000" },
  { "local ok, e = pcall(function() local t = {} for i = 1, 200000 do t[i] = mat4() end return glm.unpack(table.unpack(t)) end) return ok, e",
    "false, \"case:1: stack overflow (matrix unpack)\"" },
}
