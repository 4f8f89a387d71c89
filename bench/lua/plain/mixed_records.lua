-- Record keeping as a game mode does it: inventories of items by string
-- id, integer and float arithmetic on prices and weights, small helper
-- functions, string operations (sub, upper, rep, gsub with a pattern,
-- tostring, tonumber), nested tables walked with pairs, and a report
-- sorted and formatted at the end of each round.
local catalogue = {}
local kinds = {"food", "tool", "weapon", "ammo", "medical", "misc"}
for i = 1, 300 do
  local kind = kinds[i % #kinds + 1]
  catalogue["item_" .. i] = {kind = kind, price = 5 + (i * 13) % 200,
                             weight = ((i * 7) % 50) / 10, stack = i % 4 == 0 and 1 or 20}
end

local function clamp(v, lo, hi)
  if v < lo then return lo elseif v > hi then return hi end
  return v
end

local function addItem(inv, id, count)
  local def = catalogue[id]
  if not def then return false end
  local slot = inv.items[id]
  if slot then
    slot.count = clamp(slot.count + count, 0, def.stack * 10)
  else
    inv.items[id] = {count = clamp(count, 0, def.stack * 10), added = inv.clock}
    inv.n = inv.n + 1
  end
  inv.weight = inv.weight + def.weight * count
  inv.clock = inv.clock + 1
  return true
end

local function value(inv)
  local total, heavy = 0, 0.0
  for id, slot in pairs(inv.items) do
    local def = catalogue[id]
    total = total + def.price * slot.count
    if def.weight > 3 then heavy = heavy + def.weight * slot.count end
  end
  return total, heavy
end

local function label(id, slot)
  local def = catalogue[id]
  local name = id:sub(6):rep(2, "-")
  return def.kind:upper() .. ":" .. name .. "x" .. tostring(slot.count)
end

local grand = 0
for round = 1, 300 do
  local inventories = {}
  for p = 1, 40 do
    local inv = {items = {}, n = 0, weight = 0.0, clock = 0}
    for k = 1, 120 do
      local id = "item_" .. ((p * 31 + k * 17 + round) % 320 + 1)
      addItem(inv, id, (k % 5) + 1)
    end
    inventories[p] = inv
  end
  local report = {}
  for p, inv in ipairs(inventories) do
    local total, heavy = value(inv)
    local labels = {}
    for id, slot in pairs(inv.items) do
      if slot.count > 8 then labels[#labels + 1] = label(id, slot) end
    end
    table.sort(labels)
    local line = string.format("p%02d %6d %8.2f %3d %s", p, total, heavy, inv.n,
                               table.concat(labels, " ", 1, math.min(3, #labels)))
    report[#report + 1] = line:gsub("%s+", " ")
    grand = grand + total % 1000 + math.floor(heavy) + tonumber(line:match("%d+", 2))
  end
  table.sort(report, function(a, b) return #a < #b or (#a == #b and a < b) end)
  grand = grand + #table.concat(report, "\n")
end
print(grand)
