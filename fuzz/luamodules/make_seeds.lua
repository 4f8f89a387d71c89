-- Writes the decoder fuzzers' seeds: every string the modules' own case
-- tables hand to a decoder, or get back from an encoder, for one module.
--   qlua54mod make_seeds.lua <cases folder> <json|msgpack> <folder>

local cases, module, folder = arg[1], arg[2], arg[3]
local files = {
  json = { "json_decode.lua", "json_encode.lua", "json_tables.lua", "json_options.lua" },
  msgpack = { "msgpack_decode.lua", "msgpack_encode.lua", "msgpack_extensions.lua", "msgpack_options.lua", "msgpack_packer.lua" },
}
assert(files[module], "module must be json or msgpack")

local written, count = {}, 0
local function keep(s)
  if type(s) == "string" and not written[s] then
    written[s] = true
    count = count + 1
    local out = assert(io.open(string.format("%s/case%04d", folder, count), "wb"))
    out:write(s)
    out:close()
  end
end

-- The helpers the case runner gives every case.
local helpers = dofile(cases .. "/../case_helpers.lua")

local function watch(functions, name, input)
  local real = functions[name]
  functions[name] = function(...)
    if input then
      keep((...))
    end
    local answer = table.pack(pcall(real, ...))
    if not answer[1] then
      error(answer[2], 0)
    end
    if not input then
      keep(answer[2])
    end
    return table.unpack(answer, 2, answer.n)
  end
end

if module == "json" then
  watch(json, "decode", true)
  watch(json, "encode", false)
else
  watch(msgpack, "unpack", true)
  watch(msgpack, "next", true)
  watch(msgpack, "pack", false)
end

for _, file in ipairs(files[module]) do
  for _, case in ipairs(dofile(cases .. "/" .. file)) do
    local environment = setmetatable({ hex = helpers.hex, bytes = helpers.bytes, flat = helpers.flat }, { __index = _G })
    local chunk = load(case[1]:find("return") and case[1] or "return " .. case[1], "case", "t", environment)
    if chunk then
      pcall(chunk)
    end
    resetmodules()
  end
end
assert(count > 0, "no seeds")
