-- operations: 800000 (one store or lookup under a vector2 key each)
local t = {}
local n = 0
for round = 1, 20 do
  for i = 1, 20000 do
    t[vector2(i % 500, round % 7)] = i
  end
  for i = 1, 20000 do
    if t[vector2(i % 600, round % 7)] then n = n + 1 end
  end
end
print(n)
