-- Random operations on every kind of value and random sources, each in a
-- protected call: the interpreter must answer each with a value or a Lua
-- error, never crash.
--
--   qlua54 operations.lua [rounds of 1000] [seed]

local rounds = tonumber(arg[1]) or 100
local seed = tonumber(arg[2]) or os.time()
math.randomseed(seed)
local R = math.random

local specials = {0, -0.0, 1, -1, 0.5, 1/0, -1/0, 0/0, 2^31, 2^63, math.maxinteger, math.mininteger, 1e-45, 3.4e38, 16777217}

local function number()
  if R(3) == 1 then return specials[R(#specials)] end
  return R(2) == 1 and R(-100, 100) or (R() - 0.5) * 10 ^ R(-5, 5)
end

local makers
local function value(depth)
  return makers[R(#makers)](depth or 0)
end

makers = {
  function() return nil end,
  function() return R(2) == 1 end,
  number, number,
  function() return vector2(number(), number()) end,
  function() return vector3(number(), number(), number()) end,
  function() return vector4(number(), number(), number(), number()) end,
  function() return quat(number(), number(), number(), number()) end,
  function() return quat(number(), vector3(number(), number(), number())) end,
  function()
    local shapes = {mat2, mat2x3, mat2x4, mat3x2, mat3, mat3x4, mat4x2, mat4x3, mat4}
    return shapes[R(#shapes)](number())
  end,
  function() return ({"x", "y", "z", "w", "n", "dim", "xy", "zyx", "wwww", "angle", "axis", "", "1", "r", "xq"})[R(15)] end,
  function(d) if d > 2 then return {} end return {value(d + 1), value(d + 1), x = value(d + 1)} end,
  function() return string.rep("s", R(0, 50)) end,
  function() return print end,
}

local binary = {
  function(a, b) return a + b end, function(a, b) return a - b end,
  function(a, b) return a * b end, function(a, b) return a / b end,
  function(a, b) return a % b end, function(a, b) return a ^ b end,
  function(a, b) return a // b end, function(a, b) return a & b end,
  function(a, b) return a | b end, function(a, b) return a ~ b end,
  function(a, b) return a << b end, function(a, b) return a >> b end,
  function(a, b) return a .. b end, function(a, b) return a == b end,
  function(a, b) return a < b end, function(a, b) return a <= b end,
  function(a, b) return a[b] end, function(a, b) a[b] = value() end,
  function(a, b) return rawget(a, b) end, function(a, b) rawset(a, b, value()) end,
  function(a, b) local t = {} t[a] = b return t[a] end,
  function(a, b) return next(a, b) end,
  function(a, b) return a(b) end,
}

local unary = {
  function(a) return -a end, function(a) return ~a end, function(a) return #a end,
  function(a) return tostring(a) end, function(a) return type(a) end,
  function(a) return rawlen(a) end, function(a) return a.x, a[1], a.xyz end,
  function(a) for k, v in pairs(a) do end end,
  function(a) return table.unpack({a}) end,
  function(a) return string.format("%s", a) end,
}

local constructors = {vec, vec2, vec3, vec4, ivec, ivec3, bvec, bvec2, mat, mat2, mat3x2, mat4x3, mat4, quat,
  dot, cross, inv, norm, slerp, math.clamp, joaat, scrub, each, ipairs, next, rawlen, table.unpack,
  string.strtrim, string.strsplit, string.strjoin, string.strconcat, string.tostringall, string.blob,
  string.blob_pack, string.blob_unpack, string.pack, string.unpack, table.clone, table.wipe, table.type,
  table.create, table.concat, utf8.len16, utf8.strcmputf8i, os.deltatime, math.scalbn, math.nextafter}

-- Random sources built from the dialect's tokens: the compiler must
-- answer each with a function or a syntax error.
local tokens = {"local", "x", "y", "t", "in", "=", "+=", "-=", "*=", "/=", "<<=", ">>=", "&=", "|=",
  "^=", "?", ".", "[", "]", "(", ")", "{", "}", ",", "`h`", "/* c */", "/*", "*/", "1", "2.5",
  "'s'", "..", "+", "-", "*", "/", "//", "^", "~", "<<", ">>", "==", "~=", "<", "<=", "return",
  "function", "end", "do", "if", "then", "else", "for", "while", "<const>", "<close>", ":", ";", "\n"}

local function source()
  local parts = {}
  for i = 1, R(1, 25) do parts[i] = tokens[R(#tokens)] end
  return table.concat(parts, " ")
end

local count, start = 0, os.clock()
for _ = 1, rounds do
  for _ = 1, 1000 do
    local a, b = value(), value()
    pcall(binary[R(#binary)], a, b)
    pcall(unary[R(#unary)], a)
    local args = {}
    for i = 1, R(0, 5) do args[i] = value() end
    pcall(constructors[R(#constructors)], table.unpack(args, 1, 5))
    local f = load(source(), "=fuzz")
    if f then  -- a random loop may not end: give it an instruction budget
      debug.sethook(function() error("instruction budget spent") end, "", 10000)
      pcall(f)
      debug.sethook()
    end
    if R(200) == 1 then
      local mt = R(2) == 1 and {} or {__index = value(), __newindex = value(), __add = value(), __eq = value(), __call = value()}
      pcall(debug.setmetatable, R(2) == 1 and vector2(0, 0) or mat2(), mt)
    end
    count = count + 4
  end
  if R(10) == 1 then collectgarbage() end
end
debug.setmetatable(vector2(0, 0), nil)
debug.setmetatable(mat2(), nil)
print(string.format("seed %d: %d protected operations in %.1f s, no crash", seed, count, os.clock() - start))
