-- Properties over fixed-seed random inputs: unpacking a packed value gives
-- each component back within half a quantisation step for every format;
-- unProject undoes project; quat_cast undoes mat3_cast up to sign; Q.R and
-- R.Q rebuild the matrix.
local prelude = [[
math.randomseed(46)
local function rnd(lo, hi) return lo + (hi - lo) * math.random() end
local function comps(v) if type(v) == "number" then return { v } end return { glm.unpack(v) } end
local function vec(n, lo, hi)
  local c = {} for i = 1, n do c[i] = rnd(lo, hi) end
  return n == 1 and c[1] or _G["vec" .. n](table.unpack(c))
end
-- the largest error of unpack(pack(v)) over the components, against 'step(x)'
local function worst(pack, unpack, n, lo, hi, step, integral)
  local over = 0
  for _ = 1, 2000 do
    local v = vec(n, lo, hi)
    if integral then v = n == 1 and math.floor(v) or _G["vec" .. n](table.unpack((function()
      local c = comps(v) for i = 1, #c do c[i] = math.floor(c[i]) end return c end)())) end
    local back = unpack(pack(v))
    local a, b = comps(v), comps(back)
    for i = 1, #a do
      local err = math.abs(a[i] - b[i]) - step(a[i], a, i)
      if err > over then over = err end
    end
  end
  return over
end
]]
-- each row: pack, unpack, components, range, half a step for component i
local unorm = "function(x, all, i) return 0.5 / S[i] + 1e-7 end"
local rows = {
  { "packUnorm1x8", 1, 0, 1, unorm, "{255}" }, { "packSnorm1x8", 1, -1, 1, unorm, "{127}" },
  { "packUnorm2x8", 2, 0, 1, unorm, "{255, 255}" }, { "packSnorm2x8", 2, -1, 1, unorm, "{127, 127}" },
  { "packUnorm4x8", 4, 0, 1, unorm, "{255, 255, 255, 255}" }, { "packSnorm4x8", 4, -1, 1, unorm, "{127, 127, 127, 127}" },
  { "packUnorm1x16", 1, 0, 1, unorm, "{65535}" }, { "packSnorm1x16", 1, -1, 1, unorm, "{32767}" },
  { "packUnorm2x16", 2, 0, 1, unorm, "{65535, 65535}" }, { "packSnorm2x16", 2, -1, 1, unorm, "{32767, 32767}" },
  { "packUnorm4x16", 4, 0, 1, unorm, "{65535, 65535, 65535, 65535}" }, { "packSnorm4x16", 4, -1, 1, unorm, "{32767, 32767, 32767, 32767}" },
  { "packUnorm3x10_1x2", 4, 0, 1, unorm, "{1023, 1023, 1023, 3}" }, { "packSnorm3x10_1x2", 4, -1, 1, unorm, "{511, 511, 511, 1}" },
  { "packUnorm2x4", 2, 0, 1, unorm, "{15, 15}" }, { "packUnorm4x4", 4, 0, 1, unorm, "{15, 15, 15, 15}" },
  { "packUnorm1x5_1x6_1x5", 3, 0, 1, unorm, "{31, 63, 31}" }, { "packUnorm3x5_1x1", 4, 0, 1, unorm, "{31, 31, 31, 1}" },
  { "packUnorm2x3_1x2", 3, 0, 1, unorm, "{7, 7, 3}" },
  { "packHalf1x16", 1, -60000, 60000, "function(x) return math.abs(x) * 2^-11 + 2^-25 end" },
  { "packHalf2x16", 2, -1, 1, "function(x) return math.abs(x) * 2^-11 + 2^-25 end" },
  { "packHalf4x16", 4, -100, 100, "function(x) return math.abs(x) * 2^-11 + 2^-25 end" },
  { "packHalf", 3, -100, 100, "function(x) return math.abs(x) * 2^-11 + 2^-25 end" },
  -- GLM's 11- and 10-bit floats truncate the significand: a whole step
  { "packF2x11_1x10", 3, 0, 1000, "function(x, all, i) return math.abs(x) * (i == 3 and 2^-5 or 2^-6) + 2^-20 end" },
  { "packF3x9_E1x5", 3, 0, 1000, "function(x, all) return math.max(all[1], all[2], all[3]) * 2^-9 end" },
  { "packUnorm", 1, 0, 1, "function(x) return x * 2^-23 + 2^-65 end" },
  { "packUnorm", 4, 0, 1, "function(x) return x * 2^-23 + 2^-65 end" },
  { "packSnorm", 1, -1, 1, "function(x) return math.abs(x) * 2^-52 + 2^-64 end" },
  { "packSnorm", 3, -1, 1, "function(x) return math.abs(x) * 2^-23 + 2^-64 end" },
  { "packRGBM", 3, 0, 6, "function(x) return math.abs(x) * 2^-20 end" },
  { "packDouble2x32", 2, 0, 4294967295, "function() return 0 end", nil, true },
  { "packInt2x8", 2, -128, 127, "function() return 0 end", nil, true },
  { "packUint2x8", 2, 0, 255, "function() return 0 end", nil, true },
  { "packInt4x8", 4, -128, 127, "function() return 0 end", nil, true },
  { "packUint4x8", 4, 0, 255, "function() return 0 end", nil, true },
  { "packInt2x16", 2, -32768, 32767, "function() return 0 end", nil, true },
  { "packUint2x16", 2, 0, 65535, "function() return 0 end", nil, true },
  { "packInt4x16", 4, -32768, 32767, "function() return 0 end", nil, true },
  { "packUint4x16", 4, 0, 65535, "function() return 0 end", nil, true },
  { "packInt2x32", 2, -16777216, 16777216, "function() return 0 end", nil, true },
  { "packUint2x32", 2, 0, 16777216, "function() return 0 end", nil, true },
  { "packI3x10_1x2", 4, -1, 1, "function() return 0 end", nil, true },
  { "packU3x10_1x2", 4, 0, 3, "function() return 0 end", nil, true },
}

local cases = {}
for _, row in ipairs(rows) do
  local pack, n, lo, hi, step, scales, integral = table.unpack(row, 1, 7)
  local unpack = "glm.un" .. pack:sub(1, 1):lower() .. pack:sub(2)
  cases[#cases + 1] = {
    prelude .. "local S = " .. (scales or "{}") .. "\n"
      .. "return worst(glm." .. pack .. ", " .. unpack .. ", " .. n .. ", " .. lo .. ", " .. hi .. ", " .. step
      .. ", " .. tostring(integral or false) .. ") <= 0",
    "true" }
end

cases[#cases + 1] = { prelude .. [[
  local worst = 0
  for _ = 1, 2000 do
    local proj = glm.perspective(rnd(0.3, 2.5), rnd(0.5, 2), rnd(0.05, 1), rnd(50, 500))
    local model = glm.lookAt(vec(3, -20, 20), vec(3, -1, 1), vec3(0, 0, 1))
    local viewport = vec4(rnd(0, 50), rnd(0, 50), rnd(200, 1920), rnd(200, 1080))
    if glm.invertible(glm.mat_mul(proj, model)) then
      local p = vec(3, -5, 5)
      local back = glm.unProject(glm.project(p, model, proj, viewport), model, proj, viewport)
      local zo = glm.unProjectZO(glm.projectZO(p, model, proj, viewport), model, proj, viewport)
      for _, q in ipairs({ back, zo }) do
        local e = math.max(math.abs(q.x - p.x), math.abs(q.y - p.y), math.abs(q.z - p.z)) / math.max(1, math.abs(p.x), math.abs(p.y), math.abs(p.z))
        if e > worst then worst = e end
      end
    end
  end
  return worst < 2e-3]], "true" }

cases[#cases + 1] = { prelude .. [[
  local bad = 0
  for _ = 1, 2000 do
    local v = vec(4, -1, 1)
    local q = glm.quat_cast(quat(v.w, v.x, v.y, v.z))
    local l = math.sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w)
    q = quat(v.w / l, v.x / l, v.y / l, v.z / l)
    local back = glm.quat_cast(glm.mat3_cast(q))
    if not (glm.allEqual(back, q, 2e-6) or glm.allEqual(back, -q, 2e-6)) then bad = bad + 1 end
  end
  return bad]], "0" }

-- well-conditioned matrices (a rotation times an upper-triangular factor):
-- the four-row columns are normalised with GLM's approximate four-lane
-- reciprocal square root, hence their looser bound
cases[#cases + 1] = { prelude .. [[
  local function unitquat()
    local v = vec(4, -1, 1) local l = math.sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w)
    return quat(v.w / l, v.x / l, v.y / l, v.z / l)
  end
  local function rotation(n)
    if n == 2 then local a = rnd(0, 6.283) return mat2(vec2(math.cos(a), math.sin(a)), vec2(-math.sin(a), math.cos(a))) end
    return n == 3 and glm.mat3_cast(unitquat()) or glm.mat4_cast(unitquat())
  end
  local bad = 0
  for _ = 1, 500 do
    for n = 2, 4 do
      local r = glm.identity(n, n)
      for c = 1, n do
        local t = {} for i = 1, n do t[i] = i < c and rnd(-1, 1) or (i == c and rnd(1, 3) or 0) end
        r[c] = _G["vec" .. n](table.unpack(t))
      end
      local m = glm.mat_mul(rotation(n), r)
      local q, rr = glm.qr_decompose(m)
      local r2, q2 = glm.rq_decompose(m)
      local eps = n == 4 and 5e-3 or 1e-5
      if not (glm.allEqual(glm.mat_mul(q, rr), m, eps) and glm.allEqual(glm.mat_mul(r2, q2), m, eps)) then bad = bad + 1 end
    end
  end
  return bad]], "0" }
return cases
