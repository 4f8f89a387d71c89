local parts = {}
local n = 0
for i = 1, 150000 do
  local s = string.format("item %d: %5.2f [%s]", i, i / 7, i % 2 == 0 and "even" or "odd")
  local id, value = s:match("item (%d+): +([%d.]+)")
  n = n + #s + tonumber(id) % 3 + (value and 1 or 0)
  if i % 1000 == 0 then parts[#parts + 1] = s:gsub("%s+", "_") end
end
print(n, #table.concat(parts, ","))
