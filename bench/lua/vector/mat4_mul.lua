-- operations: 1000000 (one mat4 * mat4 each)
local a = mat4(quat(30, vector3(0, 0, 1)))
local b = mat4(2)
local m = mat4()
for i = 1, 1000000 do
  m = a * b
end
print(m[1])
