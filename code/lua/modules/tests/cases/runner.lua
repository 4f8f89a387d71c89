-- Runs tables of cases through the modules by the dialects' case runner
-- (source -> expected text):
--
--   qlua54mod runner.lua <cases.lua>...
--
-- An error shows without a leading "file:line: " position, msgpack.null
-- shows as null, and the modules' options and extensions are reset after
-- every case. Every case runs in a fresh environment with the helpers of
-- ../case_helpers.lua (hex, bytes, flat).

local here = arg[0]:match("^(.*)/[^/]*$") or "."
local helpers = dofile(here .. "/../case_helpers.lua")

function case_environment()
  return setmetatable({ hex = helpers.hex, bytes = helpers.bytes, flat = helpers.flat }, { __index = _G })
end

case_names = { [msgpack.null] = "null" }
case_position = "^[^:\n]+:%d+: "

function reset_metatables()
  resetmodules()
  debug.setmetatable(vector2(0, 0), nil)
  debug.setmetatable(mat2(), nil)
end

dofile(here .. "/../../../common/tests/case_runner.lua")
