-- operations: 4000000 (one quat * vector3 each)
local q = quat(30, vector3(0, 0, 1))
local v = vector3(1, 0, 0)
local acc = 0
for i = 1, 4000000 do
  local r = q * v
  acc = acc + r.x
end
print(acc)
