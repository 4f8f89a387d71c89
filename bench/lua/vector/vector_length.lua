-- operations: 8000000 (one #v each)
local a, b = vector3(1, 2, 3), vector4(1, 2, 3, 4)
local s = 0
for i = 1, 4000000 do
  s = s + #a + #b
end
print(s)
