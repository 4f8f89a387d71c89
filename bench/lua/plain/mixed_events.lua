-- An event bus as resource scripts use one: handlers kept by event name,
-- closures that capture counters, varargs passed through select, string
-- keys built at run time, a queue drained each tick, log lines built by
-- concatenation and string.format and joined with table.concat.
local handlers = {}
local function on(name, fn)
  local list = handlers[name]
  if not list then list = {} handlers[name] = list end
  list[#list + 1] = fn
end

local function emit(name, ...)
  local list = handlers[name]
  if not list then return 0 end
  local n = 0
  for i = 1, #list do
    if list[i](...) then n = n + 1 end
  end
  return n
end

local stats = {joins = 0, chats = 0, bytes = 0, damage = 0.0}
local players = {}

on("playerJoining", function(id, name)
  players[id] = {name = name, score = 0, last = ""}
  stats.joins = stats.joins + 1
  return true
end)
on("chatMessage", function(id, text)
  local p = players[id]
  if not p then return false end
  p.last = text
  stats.chats = stats.chats + 1
  stats.bytes = stats.bytes + #text
  return text:find("!", 1, true) ~= nil
end)
for k = 1, 3 do
  local hits = 0
  on("weaponDamage", function(id, target, amount, ...)
    hits = hits + 1
    local extra = select("#", ...)
    stats.damage = stats.damage + amount * k + extra
    local p = players[id]
    if p then p.score = p.score + (amount // 10) end
    return hits % 2 == 0
  end)
end

local queue, head, tail = {}, 1, 0
local function push(...)
  tail = tail + 1
  queue[tail] = table.pack(...)
end

local log = {}
local handled = 0
for tick = 1, 3000 do
  for i = 1, 200 do
    local id = (tick * 61 + i) % 512
    if tick % 50 == 1 then push("playerJoining", id, "player" .. id) end
    if i % 3 == 0 then
      push("chatMessage", id, "hello from " .. id .. (i % 9 == 0 and "!" or ""))
    else
      push("weaponDamage", id, (id + 1) % 512, (i * 37) % 100, tick, i)
    end
  end
  while head <= tail do
    local ev = queue[head]
    queue[head] = nil
    head = head + 1
    handled = handled + emit(table.unpack(ev, 1, ev.n))
  end
  if tick % 20 == 0 then
    local lines = {}
    for id, p in pairs(players) do
      if p.score > 0 then
        lines[#lines + 1] = p.name .. "=" .. p.score
      end
    end
    table.sort(lines)
    log[#log + 1] = string.format("[%04d] %d players, %d chats, %.2f damage: %s",
      tick, #lines, stats.chats, stats.damage, table.concat(lines, ",", 1, math.min(#lines, 5)))
  end
end
print(handled, stats.joins, stats.bytes, #table.concat(log, "\n"))
