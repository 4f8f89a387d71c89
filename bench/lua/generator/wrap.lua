-- A generator through coroutine.wrap: a generic for takes 2,000,000
-- values, each the yield of one coroutine resumed by the wrapped function.
local function numbers(n)
  return coroutine.wrap(function()
    for i = 1, n do coroutine.yield(i) end
  end)
end
local sum = 0
for v in numbers(2000000) do sum = sum + v end
print(sum)
