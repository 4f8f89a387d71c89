-- Runs case tables of the glm module through the dialect's case runner
-- (source -> expected text), with the module as the global glm:
--
--   qlua54 runner.lua <cases.lua>...
--
-- After each case the vector and matrix types get the module table back as
-- their metatable, as the opening left them, instead of none.

glm = require 'glm'

function reset_metatables()
  debug.setmetatable(vector2(0, 0), glm)
  debug.setmetatable(mat2(), glm)
end

-- Matrices compare by contents, even under rawequal: one matrix is the
-- same object as another when a change to it shows through the other.
function same_object(a, b)
  local c = a[1]
  a[1] = c + 1
  local same = b[1] == a[1]
  a[1] = c
  return same
end

local here = arg[0]:match("^(.*)/[^/]*$") or "."
dofile(here .. "/../../../common/tests/case_runner.lua")
