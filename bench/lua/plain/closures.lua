local function make(n)
  local count = n
  return function(d) count = count + d return count end
end
local sum = 0
for i = 1, 1000000 do
  local f = make(i)
  sum = sum + f(1) + f(2)
end
local adders = {}
for i = 1, 100 do adders[i] = make(i) end
for round = 1, 50000 do
  for i = 1, #adders do sum = sum + adders[i](1) % 3 end
end
print(sum)
