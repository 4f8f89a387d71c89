local total = 0
for round = 1, 80 do
  local t = {}
  for i = 1, 200000 do t[i] = i * 0.5 end
  local s = 0
  for i = 1, #t do s = s + t[i] end
  total = total + s
end
print(total)
