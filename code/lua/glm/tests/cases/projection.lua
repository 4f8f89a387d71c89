-- Clip-space, identity, view and orientation matrices, picking, and the
-- projection of points.
local elements = [[
local function el(m, ...) local t = {} for i = 1, select('#', ...), 2 do
  local c, r = select(i, ...) t[#t + 1] = m[c + 1][r + 1] end return table.unpack(t) end
]]
local nonzero = [[
local function nz(m) local t = {} for c = 1, #m do for r = 1, m[c].n do
  if m[c][r] ~= 0 then t[#t + 1] = (c - 1) .. (r - 1) .. "=" .. m[c][r] end end end return table.concat(t, " ") end
]]
return {
  { nonzero .. "return nz(glm.frustum(-1, 1, -1, 1, 1, 3))", '"00=1.0 11=1.0 22=-2.0 23=-1.0 32=-3.0"' },
  { nonzero .. "return nz(glm.frustumZO(-1, 1, -1, 1, 1, 3)), nz(glm.frustumLH(-1, 1, -1, 1, 1, 3))",
    '"00=1.0 11=1.0 22=-1.5 23=-1.0 32=-1.5", "00=1.0 11=1.0 22=2.0 23=1.0 32=-3.0"' },
  { nonzero .. "return nz(glm.frustumLH_ZO(-1, 1, -1, 1, 1, 3))", '"00=1.0 11=1.0 22=1.5 23=1.0 32=-1.5"' },
  -- aliases share one function
  { [[return glm.frustum == glm.frustumRH_NO, glm.frustumNO == glm.frustumRH, glm.frustumLH == glm.frustumLH_NO,
             glm.frustumZO == glm.frustumRH_ZO, glm.perspective == glm.perspectiveRH_NO, glm.orthoZO == glm.orthoRH_ZO,
             glm.perspectiveFov == glm.perspectiveFovRH_NO, glm.infinitePerspective == glm.infinitePerspectiveRH,
             glm.orthoLH_ZO ~= glm.orthoRH_ZO, glm.perspectiveZO ~= glm.perspectiveLH_ZO]],
    "true, true, true, true, true, true, true, true, true, true" },
  { nonzero .. "return nz(glm.perspective(math.pi / 2, 1, 1, 3))", '"00=1.0 11=1.0 22=-2.0 23=-1.0 32=-3.0"' },
  { nonzero .. "return nz(glm.perspectiveZO(math.pi / 2, 1, 1, 3)), nz(glm.perspectiveLH(math.pi / 2, 1, 1, 3))",
    '"00=1.0 11=1.0 22=-1.5 23=-1.0 32=-1.5", "00=1.0 11=1.0 22=2.0 23=1.0 32=-3.0"' },
  { "glm.perspectiveFov(math.pi / 2, 4, 2, 1, 3) == glm.perspective(math.pi / 2, 2, 1, 3)", "true" },
  { elements .. "local m = glm.perspectiveFovLH_ZO(math.pi / 2, 2, 2, 1, 3) return el(m, 2, 2, 2, 3, 3, 2)", "1.5, 1.0, -1.5" },
  { nonzero .. "return nz(glm.infinitePerspective(math.pi / 2, 1, 1)), nz(glm.infinitePerspectiveLH(math.pi / 2, 1, 1))",
    '"00=1.0 11=1.0 22=-1.0 23=-1.0 32=-2.0", "00=1.0 11=1.0 22=1.0 23=1.0 32=-2.0"' },
  -- ortho chooses its form by whether arguments 5 and 6 are numbers
  { nonzero .. "return nz(glm.ortho(0, 2, 0, 2))", '"00=1.0 11=1.0 22=-1.0 30=-1.0 31=-1.0 33=1.0"' },
  { nonzero .. "return nz(glm.ortho(0, 2, 0, 2, 1, 3)), nz(glm.ortho(0, 2, 0, 2, '1', '3'))",
    '"00=1.0 11=1.0 22=-1.0 30=-1.0 31=-1.0 32=-2.0 33=1.0", "00=1.0 11=1.0 22=-1.0 30=-1.0 31=-1.0 32=-2.0 33=1.0"' },
  { nonzero .. "return nz(glm.ortho(0, 2, 0, 2, true, 3))", '"00=1.0 11=1.0 22=-1.0 30=-1.0 31=-1.0 33=1.0"' },
  { "local out = mat2() local r = glm.ortho(0, 2, 0, 2, out) return same_object(r, out), #out", "true, 4" },
  { elements .. "local a, b = el(glm.orthoLH_ZO(0, 2, 0, 2, 1, 3), 2, 2, 3, 2) return a, b, el(glm.orthoZO(0, 2, 0, 2, 1, 3), 2, 2)", "0.5, -0.5, -0.5" },
  { elements .. "local a, b = el(glm.orthoLH(0, 2, 0, 2, 1, 3), 2, 2, 3, 2) return a, b, el(glm.orthoRH_NO(0, 2, 0, 2, 1, 3), 2, 2)", "1.0, -2.0, -1.0" },
  -- tweakedInfinitePerspective with and without its epsilon
  { elements .. "local m = glm.tweakedInfinitePerspective(math.pi / 2, 1, 1) return el(m, 2, 2) == -(1 - 2^-23), el(m, 3, 2) == -(2 - 2^-23), el(m, 2, 3)",
    "true, true, -1.0" },
  { elements .. "local out = mat3() local r = glm.tweakedInfinitePerspective(math.pi / 2, 1, 1, 0.5, out) return same_object(r, out), el(out, 2, 2, 3, 2)",
    "true, -0.5, -1.5" },
  { "glm.frustum(-1, 1, -1, 1, 1)", "error: bad argument #6 to 'frustum' (number expected, got no value)" },
  { "glm.perspective(1, 1, {}, 3)", "error: bad argument #3 to 'perspective' (number expected, got table)" },
  { "local out = mat2x3() local r = glm.frustum(-1, 1, -1, 1, 1, 3, out) return same_object(r, out), #out, out[1].n", "true, 4, 4" },
  -- identity of every shape
  { "glm.identity(2, 3)", "mat2x3((1.000000, 0.000000, 0.000000), (0.000000, 1.000000, 0.000000))" },
  { "glm.identity(4, 4) == mat4(), glm.identity(3, 2) == mat3x2()", "true, true" },
  { "glm.identity(1, 4)", "error: invalid matrix dimensions" },
  { "glm.identity(4, 5)", "error: invalid matrix dimensions" },
  { "glm.identity(4.5, 2) == glm.identity(4, 2), pcall(glm.identity, 5.5, 2)", "true, false, \"invalid matrix dimensions\"" },
  { "glm.identity('x', 2)", "error: bad argument #1 to 'identity' (number expected, got string)" },
  -- view and orientation matrices
  { "glm.lookAt(vec3(0, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0)) == mat4(), glm.lookAtLH(vec3(0, 0, 0), vec3(0, 0, 1), vec3(0, 1, 0)) == mat4()",
    "true, true" },
  { "glm.lookAt(vec3(0, 0, 0), vec3(0, 0, -1), vec4(0, 1, 0, 0))", "error: bad argument #3 to 'lookAt' (vector3 expected, got vector)" },
  { "glm.lookRotation(vec3(0, 0, -1), vec3(0, 1, 0)) == mat3(), glm.lookRotationLH(vec3(0, 0, 1), vec3(0, 1, 0)) == mat3()", "true, true" },
  { "glm.lookRotation(vec3(0, 0, -2), vec3(0, 1, 0))[3] == vec3(0, 0, 2)", "true" },
  { "local m = glm.lookRotation(vec3(0, 1, 0), vec3(0, 1, 0)) return m[1].x ~= m[1].x", "true" },
  { "local p = vec3(1, 1, 1) local m = glm.billboard(p, p, vec3(0, 1, 0), vec3(0, 0, 2)) return glm.row(m, 2)",
    "vec3(-0.000000, -0.000000, -2.000000)" },
  { "local m = glm.billboard(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)) return glm.row(m, 0), glm.row(m, 1), glm.row(m, 2)",
    "vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000), vec3(0.000000, 0.000000, 1.000000)" },
  { [[local o, c, u, f = vec3(1, 2, 3), vec3(-4, 0, 2), vec3(0, 0, 1), vec3(1, 0, 0)
      return glm.billboardLH(o, c, u, f) == glm.billboardRH(c, o, u, f), glm.billboard == glm.billboardRH]], "true, true" },
  { "glm.billboard(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0))", "error: bad argument #4 to 'billboard' (vector3 expected, got no value)" },
  -- the billboard quaternions are the cast of these matrices
  { [[local p, u, f = vec3(1, 1, 1), vec3(0, 1, 0), vec3(0, 0, 2)
      local o, c = vec3(1, 2, 3), vec3(-4, 0, 2)
      return glm.quatbillboard(p, p, u, f) == glm.quat_cast(glm.billboard(p, p, u, f)),
             glm.quatbillboardLH(o, c, u, f) == glm.quat_cast(glm.billboardLH(o, c, u, f))]], "true, true" },
  -- picking
  { "glm.pickMatrix(vec2(1, 1), vec2(0, 5), vec4(0, 0, 10, 10)) == mat4()", "true" },
  { "glm.pickMatrix(vec2(5, 5), vec2(2, 2), vec4(0, 0, 10, 10))",
    "mat4x4((5.000000, 0.000000, 0.000000, 0.000000), (0.000000, 5.000000, 0.000000, 0.000000), (0.000000, 0.000000, 1.000000, 0.000000), (0.000000, 0.000000, 0.000000, 1.000000))" },
  { "glm.pickMatrix(vec2(1, 1), vec2(0, 5), vec3(0, 0, 10))", "error: bad argument #3 to 'pickMatrix' (vector4 expected, got vector)" },
  { "glm.rayPicking(vec3(0, 0, -1), vec3(0, 1, 0), 1, 1.5, 0.1, 100, 0, 0)", "vec3(0.000000, 0.000000, -1.000000)" },
  { "glm.rayPicking(vec3(0, 0, -1), vec3(0, 1, 0), 1, 1.5, 0.1, 100, 0)", "error: bad argument #8 to 'rayPicking' (number expected, got no value)" },
  -- points between object and window space
  { [[local proj, view, vp = glm.perspective(1, 1.5, 0.1, 100), glm.lookAt(vec3(1, 2, 3), vec3(0, 0, 0), vec3(0, 0, 1)), vec4(0, 0, 800, 600)
      local p = vec3(0.25, -0.5, 0.75)
      local w = glm.project(p, view, proj, vp)
      return glm.allEqual(glm.unProject(w, view, proj, vp), p, 1e-4), glm.allEqual(glm.unProjectZO(glm.projectZO(p, view, proj, vp), view, proj, vp), p, 1e-4)]],
    "true, true" },
  { "glm.project(vec3(0, 0, -1), mat4(), mat4(), vec4(0, 0, 100, 100)), glm.projectZO(vec3(0, 0, -1), mat4(), mat4(), vec4(0, 0, 100, 100))",
    "vec3(50.000000, 50.000000, 0.000000), vec3(50.000000, 50.000000, -1.000000)" },
  { "glm.project == glm.projectNO, glm.unProject == glm.unProjectNO", "true, true" },
  { "glm.project(vec3(0, 0, 0), mat4x3(), mat4(), vec4(0, 0, 1, 1))", "error: invalid matrix structure" },
  { "glm.unProject(vec3(0, 0, 0), mat4(), 1, vec4(0, 0, 1, 1))", "error: invalid matrix structure" },
  { "glm.project(vec2(0, 0), mat4x3(), mat4(), vec4(0, 0, 1, 1))", "error: bad argument #1 to 'project' (vector3 expected, got vector)" },
  { "glm.project(vec3(0, 0, 0), mat4(), mat4(), vec3(0, 0, 1))", "error: bad argument #4 to 'project' (vector4 expected, got vector)" },
}
