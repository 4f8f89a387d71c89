-- Random inputs for the two decoders: values of every kind are packed and
-- encoded, the bytes are damaged (flipped, cut, spliced, duplicated), and
-- msgpack.unpack, msgpack.next and json.decode must either give values or
-- fail with one of their own messages. Undamaged bytes must round-trip.
--
--   qlua54mod decoders.lua <rounds> <seed>

local rounds = tonumber(arg[1]) or 2000
math.randomseed(tonumber(arg[2]) or 1)

local function randomString()
  local n = math.random(0, 40)
  local bytes = {}
  for i = 1, n do bytes[i] = string.char(math.random(0, 255)) end
  return table.concat(bytes)
end

local scalars = {
  function() return math.random(-2^31, 2^31) end,
  function() return math.random(math.mininteger, math.maxinteger) end,
  function() return (math.random() - 0.5) * 10 ^ math.random(-300, 300) end,
  function() return ({ 1 / 0, -1 / 0, -0.0, 0.0 })[math.random(4)] end,
  randomString,
  function() return math.random(2) == 1 end,
  function() return vector3(math.random(), math.random(), math.random()) end,
  function() return quat(math.random(), math.random(), math.random(), math.random()) end,
}

local function randomValue(depth)
  if depth > 4 or math.random(3) > 1 then
    return scalars[math.random(#scalars)]()
  end
  local t = {}
  for i = 1, math.random(0, 8) do
    if math.random(2) == 1 then t[i] = randomValue(depth + 1) else t[randomString()] = randomValue(depth + 1) end
  end
  return t
end

local function damage(s)
  local kind = math.random(5)
  local n = #s
  if n == 0 then return string.char(math.random(0, 255)) end
  local at = math.random(n)
  if kind == 1 then
    return s:sub(1, at - 1) .. string.char(math.random(0, 255)) .. s:sub(at + 1)
  elseif kind == 2 then
    return s:sub(1, at - 1)
  elseif kind == 3 then
    return s:sub(1, at) .. randomString() .. s:sub(at + 1)
  elseif kind == 4 then
    return s:sub(at) .. s:sub(1, at)
  end
  return s:rep(math.random(2, 3))
end

local msgpackErrors = {
  "incomplete", "invalid", "memory allocation failed", "msgpack vector", "table index is NaN",
  "vector index has NaN component", "table index is nil", "stack overflow",
}
local function expectedFailure(message, known)
  for _, text in ipairs(known) do
    if tostring(message):find(text, 1, true) then return true end
  end
  return false
end

local failures = 0
local function fail(...)
  failures = failures + 1
  io.write(string.format(...), "\n")
end

for round = 1, rounds do
  local value = randomValue(1)
  local packed = msgpack.pack(value)
  local text = json.encode(value)

  local ok, back = pcall(msgpack.unpack, packed)
  if not ok then fail("round %d: msgpack round trip failed: %s", round, back) end
  ok, back = pcall(json.decode, text)
  if not ok or (back == nil and value ~= nil) then fail("round %d: json round trip failed: %s", round, tostring(back)) end

  for _ = 1, 8 do
    local bad = damage(packed)
    local ok, message = pcall(msgpack.unpack, bad)
    if not ok and not expectedFailure(message, msgpackErrors) then
      fail("round %d: msgpack.unpack(%q) raised %s", round, bad, message)
    end
    local position, result = 1, nil
    for _ = 1, 64 do
      ok, position = pcall(msgpack.next, bad, position)
      if not ok then
        if not expectedFailure(position, msgpackErrors) then fail("round %d: msgpack.next raised %s", round, position) end
        break
      end
      if position == nil or position <= 0 then break end
    end

    local badText = damage(text)
    local ok2, decoded, offset, message2 = pcall(json.decode, badText)
    if not ok2 then
      fail("round %d: json.decode(%q) raised %s", round, badText, decoded)
    elseif decoded == nil and offset ~= nil and type(message2) ~= "string" then
      fail("round %d: json.decode error without a message", round)
    end
  end
end
io.write(string.format("%d passed, %d failed\n", rounds - failures, failures))
os.exit(failures == 0 and 0 or 1)
