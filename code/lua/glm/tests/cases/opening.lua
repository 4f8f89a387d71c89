-- The opening: constants with their subtypes, identity strings, the math
-- library's fields, placeholders, __index and the per-type metatables.
return {
  { "glm.epsilon == 2^-52, glm.eps == 2^-52, glm.feps == 2^-23, math.type(glm.feps)", 'true, true, true, "float"' },
  { "math.type(glm.maxinteger), glm.maxinteger, math.type(glm.mininteger), glm.mininteger, math.type(glm.huge), glm.huge",
    '"integer", 9223372036854775807, "integer", -9223372036854775808, "float", inf' },
  { [[local want = {
        cos_one_over_two = 0.8775825618903728, e = 2.718281828459045, euler = 0.5772156649015329,
        four_over_pi = 1.2732395447351628, golden_ratio = 1.618033988749895, half_pi = 1.5707963267948966,
        ln_ln_two = -0.3665129205816643, ln_ten = 2.302585092994046, ln_two = 0.6931471805599453,
        one = 1.0, one_over_pi = 0.3183098861837907, one_over_root_two = 0.7071067811865476,
        one_over_two_pi = 0.15915494309189535, quarter_pi = 0.7853981633974483, root_five = 2.23606797749979,
        root_half_pi = 1.2533141373155003, root_ln_four = 1.1774100225154747, root_pi = 1.772453850905516,
        root_three = 1.7320508075688772, root_two = 1.4142135623730951, root_two_pi = 2.5066282746310007,
        third = 0.3333333333333333, three_over_two_pi = 4.71238898038469, two_over_pi = 0.6366197723675814,
        two_over_root_pi = 1.1283791670955126, two_pi = 6.283185307179586, two_thirds = 0.6666666666666666,
        zero = 0.0, pi = 3.141592653589793 }
      local bad = {}
      for k, v in pairs(want) do
        if glm[k] ~= v or math.type(glm[k]) ~= "float" then bad[#bad + 1] = k end
      end
      return #bad, table.concat(bad, " ")]], '0, ""' },
  { "1 / glm.zero", "inf" },
  { "glm.FP_INFINITE, glm.FP_NAN, glm.FP_ZERO, glm.FP_SUBNORMAL, glm.FP_NORMAL, math.type(glm.FP_NAN)",
    '1, 2, 0, -2, -1, "integer"' },
  { "glm._NAME, glm._VERSION, glm._DESCRIPTION, type(glm._COPYRIGHT)",
    '"orbicle-glm", "orbicle-glm 0.1.5", "glm bindings for Lua", "string"' },
  { "rawequal(glm.type, math.type), rawequal(glm.random, math.random), rawequal(glm.randomseed, math.randomseed)",
    "true, true, true" },
  -- the constructors are the base library's own functions
  { [[local names = { "vec", "vec1", "vec2", "vec3", "vec4", "ivec", "ivec1", "ivec2", "ivec3", "ivec4",
        "bvec", "bvec1", "bvec2", "bvec3", "bvec4", "qua", "quat", "mat", "mat2x2", "mat2",
        "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "mat4" }
      local same = 0
      for _, n in ipairs(names) do if rawequal(glm[n], _G[n]) then same = same + 1 end end
      return same]], "30" },
  -- no placeholder is left
  { [[local left = {}
      for k, v in pairs(glm) do if v == false then left[#left + 1] = k end end
      return #left, table.concat(left, " ")]], '0, ""' },
  { "glm.highestBitValue ~= nil, glm.lowestBitValue ~= nil, type(glm.epsilon)", 'true, true, "number"' },
  -- __index returns functions only
  { "glm.__index(vec2(1, 2), 'equal') == glm.equal, glm.__index(vec2(1, 2), 'pi'), glm.__index(vec2(1, 2), 'polygon')",
    "true, nil, nil" },
  { "glm.__index(1, 'nonesuch'), select('#', glm.__index(1, 'hash', 3, 4))", "nil, 1" },
  { "vec3(1, 2, 3):allEqual(vec3(1, 2, 3)), mat2():mat_add(1)[1]", "true, vec2(2.000000, 1.000000)" },
  { "vec3(1, 2, 3).two_pi, vec3(1, 2, 3).sphere, mat2().pi, vec2(1, 2).x", "nil, nil, nil, 1.0" },
  { "quat(1, 0, 0, 0):unpack()", "1.0, 0.0, 0.0, 0.0" },
  { "getmetatable(vec2(0, 0)) == glm, getmetatable(mat3()) == glm, getmetatable(quat(1, 0, 0, 0)) == glm", "true, true, true" },
  -- a second opening builds a new table; the metatables stay the first one
  { [[local open = package.preload.glm
      local again = open()
      return again ~= glm, getmetatable(vec2(0, 0)) == glm, again.equal == glm.equal, require('glm') == glm]],
    "true, true, true, true" },
  -- the polygon metatable is built once and every opening keeps it as polygon
  { [[local again = package.preload.glm()
      return rawequal(again.polygon, glm.polygon), again.polygon.__name, rawequal(getmetatable(again.polygon.new()), glm.polygon)]],
    'true, "GLM_POLYGON", true' },
  { [[debug.setmetatable(vec2(0, 0), nil) debug.setmetatable(mat2(), nil)
      local again = package.preload.glm()
      return getmetatable(vec2(0, 0)) == again, getmetatable(mat2()) == again]], "true, true" },
  -- without the math library the three fields keep their placeholders
  { [[local loaded = package.loaded
      local math = loaded.math
      loaded.math = nil
      local again = package.preload.glm()
      loaded.math = math
      return again.type, again.random, again.randomseed]], "false, false, false" },
  { "type(glm), _G.glm == glm, rawget(_G, 'equal')", '"table", true, nil' },
}
