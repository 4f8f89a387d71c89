-- Closures, upvalues, varargs, tail calls and recursion.
local function counter()
  local n = 0
  return function() n = n + 1 return n end, function() return n end
end
local inc, get = counter()
inc() inc()
print(get(), inc(), get())

local fs = {}
for i = 1, 3 do fs[i] = function() return i end end
print(fs[1](), fs[2](), fs[3]())

local function va(...)
  local a, b = ...
  return select("#", ...), a, b, select(-1, ...)
end
print(va(1, nil, 3))
print(pcall(select, 0, 1))
print(table.pack(va()).n)

local function tail(n, acc) if n == 0 then return acc end return tail(n - 1, acc + n) end
print(tail(100000, 0))

local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(20))

local shared
do
  local x = 1
  shared = { function() x = x + 1 return x end, function() return x end }
end
print(shared[1](), shared[2]())
print(debug.getupvalue(shared[2], 1))
print(debug.upvalueid(shared[1], 1) == debug.upvalueid(shared[2], 1))

local ok, err = pcall(function() local function deep(n) return 1 + deep(n + 1) end return deep(1) end)
print(ok, (err:gsub("^.-:%d+: ", "")))
print(string.format("%s", load("return ...", "=chunk")(7, 8)))
