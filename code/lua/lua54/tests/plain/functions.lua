-- Closures, varargs, recursion, tail calls, goto, to-be-closed variables.
local function counter()
  local n = 0
  return function() n = n + 1 return n end
end
local c1, c2 = counter(), counter()
print(c1(), c1(), c2(), c1())
local function va(...)
  local a, b = ...
  return select("#", ...), a, b, select(2, ...)
end
print(va(), va(1), va(1, nil, 3))
print(select(-1, 1, 2, 3), pcall(select, 0, 1))
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(20))
local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + n) end
print(loop(100000, 0))
local i = 1
::top::
i = i * 2
if i < 100 then goto top end
print(i)
do
  local log = {}
  do
    local x <close> = setmetatable({}, {__close = function(_, e) log[#log + 1] = "closed " .. tostring(e) end})
    local y <const> = 5
    log[#log + 1] = "body " .. y
  end
  print(table.concat(log, "; "))
end
print(pcall(function()
  local x <close> = setmetatable({}, {__close = function(_, e) print("closing with", e) end})
  error("boom")
end))
print(pcall(error, {code = 1}), pcall(error, "msg", 0), pcall(error, "msg", 2), pcall(error))
print(select("#", pcall(error, nil)))
print(xpcall(function() error("x") end, function(m) return "handled: " .. m end))
print(string.format("%s", debug.traceback("tb", 1):match("^tb\nstack traceback:") ~= nil))
local info = debug.getinfo(fib, "S")
print(info.what, info.linedefined, info.short_src)
print((debug.getlocal(1, 1)))
local f = load("local a, b = ... return a + b")
print(f(2, 3), load("syntax error here"), type(load(function() return nil end)))
print(pcall(load("error('inside', 1)", "=chunk")))
print(pcall(load("local t = nil; return t.field", "@file.lua")))
