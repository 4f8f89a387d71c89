local keys = {}
for i = 1, 1000 do keys[i] = "key" .. i end
local t = {}
local hits = 0
for round = 1, 5000 do
  for i = 1, #keys do
    local k = keys[i]
    t[k] = (t[k] or 0) + 1
  end
  for i = 1, #keys, 3 do
    if t[keys[i]] then hits = hits + 1 end
  end
end
print(hits, t.key1)
