-- Script-like work on game entities: records with string fields behind a
-- class metatable, method calls, float positions and integer counters,
-- lists filled with table.insert and walked with ipairs, lookups by id in
-- a hash, a sort with a comparator, names built with string.format.
local Entity = {}
Entity.__index = Entity

function Entity.new(id, x, y)
  return setmetatable({id = id, x = x, y = y, vx = 0.0, vy = 0.0,
                       health = 100, kind = id % 3 == 0 and "ped" or "vehicle",
                       tags = {}}, Entity)
end

function Entity:move(dt)
  self.x = self.x + self.vx * dt
  self.y = self.y + self.vy * dt
end

function Entity:distance2(o)
  local dx, dy = self.x - o.x, self.y - o.y
  return dx * dx + dy * dy
end

function Entity:damage(n)
  self.health = self.health - n
  if self.health < 0 then self.health = 0 end
  return self.health
end

local entities, byId = {}, {}
local seed = 7
local function rand(n)
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed % n
end

local checksum = 0
for round = 1, 40 do
  for i = 1, 2000 do
    local e = Entity.new(round * 10000 + i, rand(1000) * 0.5, rand(1000) * 0.25)
    e.vx, e.vy = (rand(21) - 10) / 4, (rand(21) - 10) / 4
    table.insert(entities, e)
    byId[e.id] = e
  end
  for step = 1, 4 do
    for _, e in ipairs(entities) do e:move(0.05) end
  end
  local origin = entities[1]
  local near = 0
  for i, e in ipairs(entities) do
    if e:distance2(origin) < 40000 then
      near = near + 1
      e.tags[#e.tags + 1] = "near"
    end
    if i % 7 == 0 then e:damage(rand(30)) end
  end
  local alive = {}
  for _, e in ipairs(entities) do
    if e.health > 0 then alive[#alive + 1] = e end
  end
  table.sort(alive, function(a, b)
    if a.health ~= b.health then return a.health > b.health end
    return a.id < b.id
  end)
  local names = {}
  for i = 1, 50 do
    local e = alive[i]
    names[i] = string.format("%s#%d(%.1f,%.1f)", e.kind, e.id, e.x, e.y)
  end
  checksum = checksum + near + #table.concat(names, ";")
  local counts = {}
  for _, e in pairs(byId) do counts[e.kind] = (counts[e.kind] or 0) + 1 end
  for kind, n in pairs(counts) do checksum = checksum + #kind * n end
  while #entities > 6000 do
    local at = 1 + rand(#entities)
    local e = entities[at]
    entities[at] = entities[#entities]
    table.remove(entities)
    byId[e.id] = nil
  end
end
print(checksum)
