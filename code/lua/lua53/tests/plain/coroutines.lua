-- Coroutines: yields across pcall, errors inside, wrap, status and
-- yields out of library functions that call back into Lua.
local function gen(n)
  return coroutine.wrap(function()
    for i = 1, n do coroutine.yield(i, i * i) end
    return "done"
  end)
end
local g = gen(3)
print(g()) print(g()) print(g()) print(g())
print(pcall(g))

local co = coroutine.create(function(a, b)
  local c = coroutine.yield(a + b)
  local ok, err = pcall(function()
    local d = coroutine.yield(c * 2)
    error("inner " .. d)
  end)
  print("caught", ok, err)
  local e = coroutine.yield(select("#", pcall(coroutine.yield, "through pcall")))
  return e, coroutine.isyieldable(), coroutine.running() ~= nil
end)
print(coroutine.resume(co, 1, 2))
print(coroutine.resume(co, 10))
print(coroutine.resume(co, "x"))
print(coroutine.resume(co, "y"))
print(coroutine.resume(co, "z"))
print(coroutine.status(co), coroutine.resume(co))

-- an error thrown in a coroutine, with its traceback
local bad = coroutine.create(function() local t = nil return t.field end)
local ok, msg = coroutine.resume(bad)
print(ok, msg, coroutine.status(bad))
print((debug.traceback(bad):gsub("\n%s*", " | ")))

-- yields from inside table.sort's comparator are refused; from gsub's too
print(coroutine.resume(coroutine.create(function()
  table.sort({3, 1, 2}, function(a, b) coroutine.yield() return a < b end)
end)))
print(coroutine.resume(coroutine.create(function()
  return string.gsub("ab", ".", function(c) return coroutine.yield(c) end)
end)))

-- many short-lived coroutines, each yielding through pcall and xpcall
local total = 0
for i = 1, 2000 do
  local c = coroutine.wrap(function(x)
    local _, y = pcall(coroutine.yield, x)
    local _, z = xpcall(coroutine.yield, debug.traceback, y)
    return z
  end)
  total = total + c(i) + c(1) + c(2)
end
print(total)
print(coroutine.isyieldable(), type(coroutine.running()), select(2, coroutine.running()))
print(select(2, coroutine.resume(coroutine.create(function() coroutine.yield() end))))
print(coroutine.resume(coroutine.running()))
