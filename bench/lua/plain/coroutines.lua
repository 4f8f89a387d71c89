local function gen(n)
  return coroutine.wrap(function()
    for i = 1, n do coroutine.yield(i) end
  end)
end
local sum = 0
for round = 1, 2 do
  for v in gen(50000) do sum = sum + v end
end
local co = coroutine.create(function(a)
  while true do a = coroutine.yield(a * 2) end
end)
for i = 1, 100000 do local _, v = coroutine.resume(co, i) sum = sum + v % 5 end
print(sum)
