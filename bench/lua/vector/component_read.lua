-- operations: 25000000 (five component reads per iteration)
local v = vector3(1, 2, 3)
local q = quat(1, 2, 3, 4)
local s = 0
for i = 1, 5000000 do
  s = s + v.x + v.y + v.z + q.w + v[2]
end
print(s)
