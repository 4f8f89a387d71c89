local seed = 42
local function rand() seed = (seed * 1103515245 + 12345) % 2147483648 return seed end
local total = 0
for round = 1, 6 do
  local t = {}
  for i = 1, 100000 do t[i] = rand() end
  table.sort(t)
  local words = {}
  for i = 1, 20000 do words[i] = tostring(rand()) end
  table.sort(words, function(a, b) return a > b end)
  total = total + t[1] % 10 + #words[1]
end
print(total)
