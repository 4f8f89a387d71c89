-- Coroutines: resume, yield, wrap, status, errors, close.
local co = coroutine.create(function(a, b)
  local c = coroutine.yield(a + b)
  local d, e = coroutine.yield(c * 2)
  return d + e
end)
print(coroutine.resume(co, 1, 2))
print(coroutine.status(co), coroutine.resume(co, 10))
print(coroutine.resume(co, 3, 4))
print(coroutine.status(co), coroutine.resume(co))
local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)
print(gen(), gen(), gen())
local bad = coroutine.create(function() error("in coroutine") end)
print(coroutine.resume(bad))
print(coroutine.isyieldable(), type(coroutine.running()), select(2, coroutine.running()))
local closable = coroutine.create(function() coroutine.yield() end)
coroutine.resume(closable)
print(coroutine.close(closable), coroutine.status(closable))
print(pcall(coroutine.resume, coroutine.running()))
local wrapped = coroutine.wrap(function() error({}) end)
print(select('#', pcall(wrapped)), type(select(2, pcall(wrapped))))
local depth = 0
local function nest(n)
  if n == 0 then return coroutine.yield("bottom") end
  depth = depth + 1
  return nest(n - 1)
end
local deep = coroutine.create(nest)
print(coroutine.resume(deep, 50), depth)
local producer = coroutine.wrap(function()
  for _, w in ipairs({"a", "b", "c"}) do coroutine.yield(w) end
  return nil
end)
local out = {}
for w in producer do out[#out + 1] = w end
print(table.concat(out))
