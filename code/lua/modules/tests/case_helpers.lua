-- The helpers every case of the modules' case tables runs with, for the
-- case runner and for whatever else replays the cases (the decoder fuzzers'
-- seed writer):
--   hex(s)    the bytes of s as lower-case hex pairs separated by spaces
--   bytes(h)  the string of the hex pairs in h ("c7 0c 15")
--   flat(s)   s with each line feed shown as "|" and each tab as ">"

local helpers = {}

function helpers.hex(s)
  return (s:gsub(".", function(c) return string.format("%02x ", c:byte()) end):gsub(" $", ""))
end

function helpers.bytes(h)
  return (h:gsub("%s", ""):gsub("%x%x", function(x) return string.char(tonumber(x, 16)) end))
end

function helpers.flat(s)
  return (s:gsub("\n", "|"):gsub("\t", ">"))
end

return helpers
