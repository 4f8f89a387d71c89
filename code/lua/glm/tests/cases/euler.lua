-- Euler-angle matrices, their aliases and output argument, the derivatives,
-- orientate2/3/4, extraction of the angles from matrices and quats, and
-- the Euler quaternions of both groups.
local axes = "{ 'X', 'Y', 'Z', 'XY', 'XZ', 'YX', 'YZ', 'ZX', 'ZY', 'XYX', 'XYZ', 'XZX', 'XZY', 'YXY', 'YXZ', 'YZX', 'YZY', 'ZXY', 'ZXZ', 'ZYX', 'ZYZ' }"
local repeated = "{ XYX = true, XZX = true, YXY = true, YZY = true, ZXZ = true, ZYZ = true }"
return {
  { "glm.eulerAngleX(0) == mat4(), glm.eulerAngleXYZ(0, 0, 0) == mat4(), glm.orientate4(vec3(0, 0, 0)) == mat4(), glm.orientate2(0) == mat2()",
    "true, true, true, true" },
  { "glm.eulerAngleZ(math.pi / 2)[1], glm.eulerAngleX(true) == glm.eulerAngleX(1), glm.eulerAngleX('0.5') == glm.eulerAngleX(0.5), glm.eulerAngleY(false) == mat4()",
    "vec4(-0.000000, 1.000000, 0.000000, 0.000000), true, true, true" },
  -- every alias is the same function, and the product of the axis rotations
  { "local bad = {} for _, a in ipairs(" .. axes .. [[) do
        if glm["euler" .. a] ~= glm["eulerAngle" .. a] then bad[#bad + 1] = a end
        local t = { 0.3, -0.4, 1.2 }
        local m = mat4()
        for k = 1, #a do m = glm.mat_mul(m, glm["eulerAngle" .. a:sub(k, k)](t[k])) end
        if not glm.allEqual(glm["eulerAngle" .. a](0.3, -0.4, 1.2), m, 1e-6) then bad[#bad + 1] = a .. "!" end
      end
      return #bad, glm.yawPitchRoll == glm.eulerAngleYXZ]], "0, true" },
  { "glm.eulerAngleXYZ(0.3, -0.4, 1.2)[4], glm.eulerAngleXYZ(0.3, -0.4, 1.2)[1].w", "vec4(0.000000, 0.000000, 0.000000, 1.000000), 0.0" },
  -- the output argument follows the last angle
  { "local out = mat2x3() local r = glm.eulerAngleXY(0.1, 0.2, out) return same_object(r, out), #out, out[1].n, out == glm.eulerAngleXY(0.1, 0.2)",
    "true, 4, 4, true" },
  { "local r = glm.eulerAngleXY(0.1, 0.2, 5) return r == glm.eulerAngleXY(0.1, 0.2), glm.eulerAngleX(0.5, 'x') == glm.eulerAngleX(0.5)", "true, true" },
  { "local out = mat3() glm.eulerAngleX(0.5, out) return #out, out == glm.eulerAngleX(0.5)", "4, true" },
  { "local out = mat3() local ok = pcall(glm.eulerAngleXYZ, 1, nil, 2, out) return ok, #out, out == mat3()", "false, 3, true" },
  { "glm.eulerAngleXYZ(1, 2)", "error: bad argument #3 to 'eulerAngleXYZ' (number expected, got no value)" },
  { "glm.eulerX({})", "error: bad argument #1 to 'eulerX' (number expected, got table)" },
  { "glm.eulerAngleZ('x')", "error: bad argument #1 to 'eulerAngleZ' (number expected, got string)" },
  -- derivatives
  { "glm.derivedEulerAngleX(1.3, 0) == glm.mat_sub(mat4(), mat4()), glm.derivedEulerAngleZ(0, 1)",
    "true, mat4x4((-0.000000, 1.000000, 0.000000, 0.000000), (-1.000000, -0.000000, 0.000000, 0.000000), (0.000000, 0.000000, 0.000000, 0.000000), (0.000000, 0.000000, 0.000000, 0.000000))" },
  { "glm.derivedEulerAngleY(0, 2)", "mat4x4((-0.000000, 0.000000, -2.000000, 0.000000), (0.000000, 0.000000, 0.000000, 0.000000), (2.000000, 0.000000, -0.000000, 0.000000), (0.000000, 0.000000, 0.000000, 0.000000))" },
  { "glm.derivedEulerAngleX(0, 1)[2], glm.derivedEulerAngleX(0, 1)[3]", "vec4(0.000000, -0.000000, 1.000000, 0.000000), vec4(0.000000, -1.000000, -0.000000, 0.000000)" },
  -- orientate2, orientate3, orientate4
  { "glm.orientate2(math.pi / 2)", "mat2x2((-0.000000, 1.000000), (-1.000000, -0.000000))" },
  { [[local a = vec3(0.3, -0.4, 1.2)
      local y = glm.yawPitchRoll(a.z, a.x, a.y)
      return glm.orientate3(a) == mat3(y), glm.orientate4(a) == y, glm.orientate3(0.7) == mat3(glm.eulerAngleZ(0.7)), glm.orientate3('1.5') == glm.orientate3(1.5)]],
    "true, true, true, true" },
  { "local out = mat2() local r = glm.orientate3(0.5, out) return same_object(r, out), #out", "true, 3" },
  { "glm.orientate3(true)", "error: number or vector3 expected" },
  { "glm.orientate3(vec4(1, 2, 3, 4))", "error: number or vector3 expected" },
  { "glm.orientate4(1)", "error: bad argument #1 to 'orientate4' (vector3 expected, got number)" },
  { "glm.orientate4(quat(1, 0, 0, 0))", "error: bad argument #1 to 'orientate4' (vector3 expected, got vector)" },
  { "glm.orientate2()", "error: bad argument #1 to 'orientate2' (number expected, got no value)" },
  -- extraction inverts every sequence away from the ends of its range
  { "local bad = {} for _, a in ipairs(" .. axes .. ") do local rep = " .. repeated .. [[
        if #a == 3 then
          local t2 = rep[a] and 1.1 or -0.4
          local t1, u2, t3 = glm["extractEulerAngle" .. a](glm["eulerAngle" .. a](0.3, t2, 1.2))
          if math.abs(t1 - 0.3) > 1e-5 or math.abs(u2 - t2) > 1e-5 or math.abs(t3 - 1.2) > 1e-5 then bad[#bad + 1] = a end
        end
      end
      return #bad]], "0" },
  { [[local m = glm.eulerAngleXYZ(0.3, -0.4, 1.2)
      local m3, m34, m43 = mat3(m), mat3x4(m), mat4x3(m)
      local m4 = mat4(m) m4[4] = vec4(9, 9, 9, 9) m4[1] = vec4(m4[1].x, m4[1].y, m4[1].z, 7)
      local a = { glm.extractEulerAngleXYZ(m) }
      local same = true
      for _, x in ipairs({ m3, m34, m43, m4 }) do
        local b = { glm.extractEulerAngleXYZ(x) }
        same = same and a[1] == b[1] and a[2] == b[2] and a[3] == b[3]
      end
      return same]], "true" },
  { [[local q = quat(0.5, 0.5, -0.5, 0.5)
      local a, b = { glm.extractEulerAngleZYX(q) }, { glm.extractEulerAngleZYX(glm.mat3_cast(q)) }
      return a[1] == b[1] and a[2] == b[2] and a[3] == b[3] ]], "true" },
  { "local a, b, c = glm.extractEulerAngleXYX(mat3()) return math.abs(a - math.pi) < 1e-6, b, math.abs(c - math.pi) < 1e-6, math.type(a)",
    'true, 0.0, true, "float"' },
  { "glm.extractEulerAngleXYZ(mat2())", "error: bad argument #1 to 'extractEulerAngleXYZ' (invalid matrix dimensions expected, got matrix)" },
  { "glm.extractEulerAngleXYZ(mat4x2())", "error: bad argument #1 to 'extractEulerAngleXYZ' (invalid matrix dimensions expected, got matrix)" },
  { "glm.extractEulerAngleZYZ(vec3(1, 2, 3))", "error: bad argument #1 to 'extractEulerAngleZYZ' (quat or matrix expected, got vector)" },
  { "glm.extractEulerAngleZYZ(1)", "error: bad argument #1 to 'extractEulerAngleZYZ' (quat or matrix expected, got number)" },
  -- Euler quaternions: the cast of the rotation, or the closed formula
  { "glm.quatEulerAngleX(0), glm.quatEulerAngleXYX(0, 0, 0), glm.quatEulerAngleXYZ(0, 0, 0)",
    "quat(1.000000, {0.000000, 0.000000, 0.000000}), quat(1.000000, {0.000000, 0.000000, 0.000000}), quat(1.000000, {0.000000, 0.000000, 0.000000})" },
  { "local h = math.pi / 2 return glm.allEqual(glm.quatEulerAngleXYZ(h, h, h), quat(0, 0.70710678, 0, 0.70710678), 1e-6), glm.allEqual(glm.quatEulerAngleZYX(h, h, h), quat(0.70710678, 0, 0.70710678, 0), 1e-6)",
    "true, true" },
  { [[local ok = true
      for _, a in ipairs({ "XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX" }) do
        for k = 1, 3 do
          local t = { 0, 0, 0 } t[k] = 0.9
          local axis = ({ X = vec3(1, 0, 0), Y = vec3(0, 1, 0), Z = vec3(0, 0, 1) })[a:sub(k, k)]
          ok = ok and glm.allEqual(glm["quatEulerAngle" .. a](t[1], t[2], t[3]), glm.angleAxis(0.9, axis), 1e-6)
        end
      end
      return ok]], "true" },
  -- every Euler quaternion rotates as its Euler matrix
  { "local bad = {} for _, a in ipairs(" .. axes .. [[) do
        local q = glm["quatEulerAngle" .. a](0.3, -0.4, 1.2)
        if not glm.allEqual(glm.mat3_cast(q), mat3(glm["eulerAngle" .. a](0.3, -0.4, 1.2)), 1e-5) then bad[#bad + 1] = a end
      end
      return #bad]], "0" },
  { "glm.quatEulerAngleXY(0.5, 0.25, mat4()) == glm.quatEulerAngleXY(0.5, 0.25)", "true" },
  { "glm.quatEulerAngleZYX(1, 2)", "error: bad argument #3 to 'quatEulerAngleZYX' (number expected, got no value)" },
  { "glm.quatEulerAngleY({})", "error: bad argument #1 to 'quatEulerAngleY' (number expected, got table)" },
}
