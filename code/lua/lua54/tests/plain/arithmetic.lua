-- Integer and float arithmetic, conversions and their error texts.
local values = {0, 1, -1, 7, -7, 3.5, -3.5, 2^53, math.maxinteger, math.mininteger, 1/0, -1/0, 0.1}
for _, a in ipairs(values) do
  for _, b in ipairs({1, -2, 3, 0.5, 2.0}) do
    print(a, b, a + b, a - b, a * b, a / b, a // b, a % b, a ^ 0.5 == a ^ 0.5)
  end
end
print(7 // 0.0, -7 // 0.0, 0/0 ~= 0/0, math.type(3 // 1), math.type(3.0 // 1))
print(pcall(function() return 1 // 0 end))
print(pcall(function() return 1 % 0 end))
print(3 & 5, 3 | 5, 3 ~ 5, ~0, 1 << 63, 1 << 64, -1 >> 1, "10" + 1, "3" * "4", "0x10" + 0)
print(pcall(function() return 1.5 & 1 end))
print(pcall(function() return "a" + 1 end))
print(pcall(function() local t = {} return t + 1 end))
print(pcall(function() local s = "x" return s & 1 end))
print(math.tointeger(3.0), math.tointeger(3.5), math.floor(-3.5), math.ceil(-3.5), math.abs(math.mininteger))
print(tonumber("0x1p4"), tonumber("  12  "), tonumber("1e"), tonumber("z", 36), tonumber("7", 8), tonumber(""))
print(string.format("%.3f %5.1f %g %g %a", math.pi, -2.25, 1e20, 1e-5, 1.0))
print(8 == 8.0, "8" == 8, 1 < 1.5, math.ult(1, -1), math.maxinteger + 1 == math.mininteger)
print(math.max(3, 7.5, -1), math.min(3, 7.5, -1), math.fmod(-7, 3), math.fmod(7, -3))
for i = 10, 1, -3 do io.write(i, " ") end
for i = 1.0, 2.0, 0.25 do io.write(i, " ") end
print()
print(pcall(function() for i = 1, 10, 0 do end end))
print(pcall(function() for i = "a", 10 do end end))
