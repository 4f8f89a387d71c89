-- The Lua side of the round trips with a Node.js MessagePack peer. Reads
-- commands from standard input, one a line, and answers each with one line:
--   D <hex>   decode the bytes: "<description>\t<hex of msgpack.pack(value)>"
--   E <name>  the hex of msgpack.pack(values[name])
-- A description spells out the decoded value with its Lua subtypes, so the
-- peer can compare it exactly: nil, true, false, i:<integer>, f:<hex of the
-- big-endian double>, s:<hex of the bytes>, v2/v3/v4/q:<hex of each float>,
-- and {key=value,...} with the pairs sorted by their text.

local function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

local function unhex(h)
  return (h:gsub("%x%x", function(x) return string.char(tonumber(x, 16)) end))
end

local vectorNames = { vector2 = "v2", vector3 = "v3", vector4 = "v4", quat = "q" }

local function describe(v)
  local t = type(v)
  if v == nil or t == "boolean" then
    return tostring(v)
  elseif math.type(v) == "integer" then
    return "i:" .. v
  elseif math.type(v) == "float" then
    return "f:" .. hex(string.pack(">d", v))
  elseif t == "string" then
    return "s:" .. hex(v)
  elseif vectorNames[t] then
    local parts = {}
    for i, key in ipairs({ "x", "y", "z", "w" }) do
      if v[key] ~= nil then parts[i] = hex(string.pack(">f", v[key])) end
    end
    return vectorNames[t] .. ":" .. table.concat(parts, ",")
  elseif t == "table" then
    local pairsText = {}
    for k, x in pairs(v) do
      pairsText[#pairsText + 1] = describe(k) .. "=" .. describe(x)
    end
    table.sort(pairsText)
    return "{" .. table.concat(pairsText, ",") .. "}"
  end
  error("cannot describe a " .. t)
end

-- Values the peer decodes with its own implementation.
local values = {
  integers = { 0, 1, 127, 128, 255, 256, 65535, 65536, 4294967295, 4294967296, math.maxinteger,
               -1, -32, -33, -128, -129, -32768, -32769, -2147483648, -2147483649, math.mininteger },
  floats = { 0.5, -0.5, 1.0, 3.25e-300, 1e300, 1 / 3 },
  strings = { "", "a", ("x"):rep(31), ("x"):rep(32), ("y"):rep(300), ("z"):rep(70000), "caf\xc3\xa9" },
  containers = { {}, { 1, 2, 3 }, { a = 1, b = { c = { true, false } } }, { [1] = "one", [3] = "three" } },
  vectors = { vector2(1, 2), vector3(0.5, -1, 3), vector4(1, 2, 3, 4), quat(0.5, 0.25, 0.125, 1) },
  largearray = (function() local t = {} for i = 1, 70000 do t[i] = i % 7 end return t end)(),
}

for line in io.lines() do
  local command, argument = line:match("^(%u) (.*)$")
  if command == "D" then
    local ok, value = pcall(msgpack.unpack, unhex(argument))
    if ok then
      io.write(describe(value), "\t", hex(msgpack.pack(value)), "\n")
    else
      io.write("error ", tostring(value), "\n")
    end
  elseif command == "E" then
    io.write(hex(msgpack.pack(values[argument])), "\n")
  else
    io.write("error unknown command\n")
  end
  io.flush()
end
