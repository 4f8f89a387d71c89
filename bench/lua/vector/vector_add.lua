-- operations: 6000000 (one vector3 add or subtract each)
local a, b = vector3(1, 2, 3), vector3(0.5, 0.25, 0.125)
local acc = vector3(0, 0, 0)
for i = 1, 3000000 do
  acc = acc + a
  acc = acc - b
end
print(acc)
