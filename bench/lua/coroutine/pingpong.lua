-- Coroutine ping-pong: every round is one resume and one yield, so the
-- time is what switching between a coroutine and its caller costs.
local co = coroutine.wrap(function(v)
  while true do v = coroutine.yield(v + 1) end
end)
local v = 0
for _ = 1, 1000000 do v = co(v) end
print(v)
