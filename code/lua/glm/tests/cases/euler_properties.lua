-- Properties over fixed-seed random angles: every extraction inverts its
-- Euler matrix while the middle angle lies inside its range; every Euler
-- quaternion rotates as the Euler matrix of the same angles; the
-- float_distance of a value and its k-th next_float is k.
local prelude = [[
math.randomseed(47)
local function rnd(lo, hi) return lo + (hi - lo) * math.random() end
local margin = 0.05
local function angle(ends) return rnd(-math.pi + margin, math.pi - margin) end
]]
return {
  { prelude .. [[
      local repeated = { XYX = true, XZX = true, YXY = true, YZY = true, ZXZ = true, ZYZ = true }
      local bad = {}
      for _, a in ipairs({ "XYX", "XYZ", "XZX", "XZY", "YXY", "YXZ", "YZX", "YZY", "ZXY", "ZXZ", "ZYX", "ZYZ" }) do
        for _ = 1, 500 do
          local t1, t3 = angle(), angle()
          local t2 = repeated[a] and rnd(margin, math.pi - margin) or rnd(-math.pi / 2 + margin, math.pi / 2 - margin)
          local m = glm["eulerAngle" .. a](t1, t2, t3)
          local u1, u2, u3 = glm["extractEulerAngle" .. a](m)
          if not glm.allEqual(glm["eulerAngle" .. a](u1, u2, u3), m, 1e-5) or math.abs(u2 - t2) > 1e-4 then
            bad[#bad + 1] = a
            break
          end
        end
      end
      return #bad, table.concat(bad, " ")]], '0, ""' },
  { prelude .. [[
      local bad = {}
      for _, a in ipairs({ "X", "Y", "Z", "XY", "XZ", "YX", "YZ", "ZX", "ZY", "XYX", "XYZ", "XZX", "XZY", "YXY",
                           "YXZ", "YZX", "YZY", "ZXY", "ZXZ", "ZYX", "ZYZ" }) do
        for _ = 1, 500 do
          local t1, t2, t3 = angle(), angle(), angle()
          local q = glm["quatEulerAngle" .. a](t1, t2, t3)
          if not glm.allEqual(glm.mat3_cast(q), mat3(glm["eulerAngle" .. a](t1, t2, t3)), 1e-5) then
            bad[#bad + 1] = a
            break
          end
        end
      end
      return #bad, table.concat(bad, " ")]], '0, ""' },
  { prelude .. [[
      local bad = 0
      for _ = 1, 2000 do
        local x, k = rnd(-1e6, 1e6) * 10 ^ math.random(-30, 30), math.random(0, 1000)
        if glm.float_distance(x, glm.next_float(x, k)) ~= k then bad = bad + 1 end
        local v = vec3(rnd(-100, 100), rnd(-1, 1), rnd(-1e30, 1e30))
        if glm.float_distance(v, glm.next_float(v, k)) ~= vec3(k, k, k) then bad = bad + 1 end
      end
      return bad]], "0" },
}
