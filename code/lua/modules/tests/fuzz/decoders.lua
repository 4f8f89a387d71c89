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

-- Whether two values are the same: same types, integers and strings equal,
-- floats equal (zero's sign included) or, with `close`, within the text
-- encoder's precision, tables with the same keys holding the same values.
local function same(a, b, close)
  if math.type(a) == "float" and math.type(b) == "float" then
    if a == b then return a ~= 0 or 1 / a == 1 / b end
    local difference = math.abs(a - b)
    return close and (difference <= 1e-14 or difference <= 1e-15 * math.abs(a)) or false
  end
  if type(a) ~= type(b) or math.type(a) ~= math.type(b) then return false end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do
    if not same(v, b[k], close) then return false end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end

-- What json.decode gives for a value json.encode wrote: vectors become
-- objects of their components, and a table with any key that is not a
-- positive integer becomes an object whose integer keys are strings. Nil
-- when two keys would share one text, which a JSON object cannot hold.
local function jsonImage(value)
  if type(value) == "vector3" then return { x = value.x, y = value.y, z = value.z } end
  if type(value) == "quat" then return { x = value.x, y = value.y, z = value.z, w = value.w } end
  if type(value) ~= "table" then return value end
  local isArray = true
  for k in pairs(value) do
    if math.type(k) ~= "integer" or k < 1 then isArray = false end
  end
  local image = {}
  for k, v in pairs(value) do
    local key = isArray and k or tostring(k)
    local element = jsonImage(v)
    if element == nil or image[key] ~= nil then return nil end
    image[key] = element
  end
  return image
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
  if not ok then
    fail("round %d: msgpack round trip failed: %s", round, back)
  elseif not same(back, value) then
    fail("round %d: msgpack round trip changed the value of %q", round, packed)
  end
  ok, back = pcall(json.decode, text)
  local image = jsonImage(value)
  if not ok or back == nil then
    fail("round %d: json round trip failed: %s", round, tostring(back))
  elseif image ~= nil and not same(back, image, true) then
    fail("round %d: json round trip changed the value of %q", round, text)
  end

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
