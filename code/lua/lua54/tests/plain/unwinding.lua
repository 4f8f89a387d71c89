-- Errors and yields leaving frames of every kind: pcall inside coroutines,
-- metamethods and iterators that yield, library functions an error
-- passes through, to-be-closed variables, message handlers, long runs.
local function show(...)
  local t = table.pack(...)
  for i = 1, t.n do t[i] = type(t[i]) == "table" and "table" or tostring(t[i]) end
  print(table.concat(t, " "))
end

-- A yield inside pcall inside a coroutine, then an error the pcall catches.
local co = coroutine.create(function()
  local ok, err = pcall(function()
    local v = coroutine.yield("in pcall")
    error("after resume " .. v)
  end)
  coroutine.yield(ok, err)
  return "done"
end)
show(coroutine.resume(co))
show(coroutine.resume(co, 7))
show(coroutine.resume(co))
show(coroutine.status(co), coroutine.resume(co))

-- Errors through library functions that call back into Lua.
show(pcall(string.gsub, "abc", "%w", function(c) if c == "b" then error("repl " .. c) end end))
show(pcall(table.sort, {3, 1, 2}, function(a, b) error({code = a + b}) end))
show(pcall(load, function() error("reader") end))
show(pcall(string.rep))
show(select(2, pcall(function() local t = setmetatable({}, {__index = function(_, k) error("no " .. k) end}) return t.x end)))
show(pcall(error))
show(pcall(error, nil))
show(pcall(error, "level two", 2))

-- Yields where stock Lua allows them, and the errors where it does not.
local meta = setmetatable({}, {
  __index = function(_, k) return coroutine.yield("index " .. k) end,
  __add = function(a, b) return coroutine.yield("add") end,
  __lt = function() return coroutine.yield("lt") end,
  __concat = function() return coroutine.yield("concat") end,
})
local viaMeta = coroutine.wrap(function()
  local x = meta.key
  local y = meta + 1
  local z = meta < meta
  local w = meta .. "s"
  return x, y, z, w
end)
show(viaMeta())
show(viaMeta("got key"))
show(viaMeta(41))
show(viaMeta(true))
show(viaMeta("joined"))
local iter = coroutine.wrap(function()
  local n = 0
  for v in function(_, last) if last == 3 then return nil end return coroutine.yield((last or 0) + 1) end do
    n = n + v
  end
  return "sum " .. n
end)
show(iter())
show(iter(1))
show(iter(2))
show(iter(3))
show(coroutine.resume(coroutine.create(function() table.sort({1, 2, 3}, function() coroutine.yield() end) end)))
show(coroutine.resume(coroutine.create(function() return load(function() coroutine.yield() end) end)))
show(coroutine.resume(coroutine.create(function() string.gsub("a", "a", coroutine.yield) end)))
show(pcall(coroutine.yield, 1))

-- Errors in nested coroutines come back through every resume.
local outer = coroutine.wrap(function()
  local inner = coroutine.wrap(function() error("deep", 0) end)
  inner()
end)
show(pcall(outer))
local relay = coroutine.create(function()
  local inner = coroutine.create(function() coroutine.yield("inner yields") error({}) end)
  coroutine.yield(coroutine.resume(inner))
  return coroutine.resume(inner)
end)
show(coroutine.resume(relay))
show(coroutine.resume(relay))

-- To-be-closed variables: closed by errors, by coroutine.close, by yields
-- inside __close, each exactly once.
local log = {}
local function closer(name) return setmetatable({}, {__close = function(_, e) log[#log + 1] = name .. ":" .. tostring(e) end}) end
show(pcall(function() local a <close> = closer("a") local b <close> = closer("b") error("boom", 0) end))
local suspended = coroutine.create(function() local c <close> = closer("c") coroutine.yield() end)
coroutine.resume(suspended)
show(coroutine.close(suspended), coroutine.status(suspended))
local closing = coroutine.wrap(function()
  local d <close> = setmetatable({}, {__close = function() log[#log + 1] = "d:" .. tostring(coroutine.yield("closing")) end})
  return "body"
end)
show(closing())
show(closing("resumed"))
local failing = coroutine.create(function()
  local e <close> = closer("e")
  local f <close> = setmetatable({}, {__close = function() error("in close", 0) end})
  error("first", 0)
end)
show(coroutine.resume(failing))
print(table.concat(log, " "))

-- Message handlers, errors in them, and stack overflows.
show(xpcall(function() error("handled", 0) end, function(m) return "handler saw " .. m end))
show(xpcall(function() error("x") end, function() error("again") end))
local function recurse(n) return 1 + recurse(n + 1) end
local ok, msg = pcall(recurse, 1)
show(ok, (string.gsub(msg, "^.-:%d+: ", "")))
show(coroutine.resume(coroutine.create(function() return pcall(recurse, 1) end)))

-- Many rounds: yields and errors must leave the stacks as they found them.
local sum, errors = 0, 0
local pump = coroutine.wrap(function()
  local i = 0
  while true do
    i = i + 1
    local ok2 = pcall(function() if i % 3 == 0 then error(i) end coroutine.yield(i) end)
    if not ok2 then errors = errors + 1 end
  end
end)
for _ = 1, 30000 do sum = sum + pump() end
show(sum, errors, select("#", pump()))

-- Library functions as coroutine bodies, and yields from metamethods that
-- are library functions: the yielding function returns before the yield.
local bodyYield = coroutine.wrap(coroutine.yield)
show(bodyYield(1, 2), bodyYield(3, 4))
local bodyPcall = coroutine.wrap(pcall)
show(bodyPcall(coroutine.yield, "a"), bodyPcall("b"))
local bodyXpcall = coroutine.wrap(function() return select(2, xpcall(coroutine.yield, print, "x")) end)
show(bodyXpcall(), bodyXpcall("r"))
local keeps = coroutine.create(function(...) return coroutine.yield(...) end)
show(coroutine.resume(keeps, 1, nil, 3))
show(coroutine.resume(keeps, nil, nil))
show(coroutine.close(coroutine.create(coroutine.yield)))
local parked = coroutine.create(coroutine.yield)
show(coroutine.resume(parked, "v"))
show(coroutine.close(parked), coroutine.status(parked))
local callable = setmetatable({}, {__call = coroutine.yield})
local viaCall = coroutine.wrap(function() return callable(5) end)
show(viaCall())
show(viaCall(6))
local viaClose = coroutine.wrap(function() local r <close> = setmetatable({}, {__close = coroutine.yield}) return "ret" end)
show(viaClose())
show(viaClose())
