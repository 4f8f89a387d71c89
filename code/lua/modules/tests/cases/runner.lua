-- Runs tables of cases through the modules by the dialects' case runner
-- (source -> expected text):
--
--   qlua54mod runner.lua <cases.lua>...
--
-- An error shows without a leading "file:line: " position, msgpack.null
-- shows as null, and the modules' options and extensions are reset after
-- every case. Every case runs in a fresh environment with these helpers:
--   hex(s)    the bytes of s as lower-case hex pairs separated by spaces
--   bytes(h)  the string of the hex pairs in h ("c7 0c 15")
--   flat(s)   s with each line feed shown as "|" and each tab as ">"

local function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x ", c:byte()) end):gsub(" $", ""))
end

local function bytes(h)
  return (h:gsub("%s", ""):gsub("%x%x", function(x) return string.char(tonumber(x, 16)) end))
end

local function flat(s)
  return (s:gsub("\n", "|"):gsub("\t", ">"))
end

function case_environment()
  return setmetatable({ hex = hex, bytes = bytes, flat = flat }, { __index = _G })
end

case_names = { [msgpack.null] = "null" }
case_position = "^[^:\n]+:%d+: "

function reset_metatables()
  resetmodules()
  debug.setmetatable(vector2(0, 0), nil)
  debug.setmetatable(mat2(), nil)
end

local here = arg[0]:match("^(.*)/[^/]*$") or "."
dofile(here .. "/../../../common/tests/case_runner.lua")
