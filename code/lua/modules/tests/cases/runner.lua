-- Runs tables of cases through the modules and compares what each case
-- produces with what it expects.
--
--   qlua54mod runner.lua <cases.lua>...
--
-- A case file returns a list of { source, expected }. The source is an
-- expression list, or else a chunk (which may return values itself). The
-- results are shown one by one and joined with ", "; an error shows as
-- "error: " and its message without a leading "file:line: " position.
-- Every case runs in a fresh environment after the modules' options and
-- extensions are reset, with these helpers:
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

local function showfloat(x)
  local s = tostring(x)
  if tonumber(s) == x or x ~= x then
    return s
  end
  return string.format("%.17g", x)
end

local function show(v)
  local t = type(v)
  if t == "string" then
    return string.format("%q", v)
  elseif math.type(v) == "float" then
    return showfloat(v)
  elseif v == msgpack.null then
    return "null"
  elseif t == "table" or t == "function" or t == "thread" or t == "userdata" then
    return t
  end
  return tostring(v)
end

local function showall(n, ...)
  local parts = {}
  for i = 1, n do
    parts[i] = show((select(i, ...)))
  end
  return table.concat(parts, ", ")
end

local function environment()
  local env = setmetatable({ hex = hex, bytes = bytes, flat = flat }, { __index = _G })
  return env
end

local function run(source)
  local env = environment()
  local f = load("return " .. source, "=case", "t", env)
  local err
  if not f then
    f, err = load(source, "=case", "t", env)
  end
  if not f then
    return "syntax: " .. err
  end
  local packed = table.pack(pcall(f))
  if not packed[1] then
    local msg = packed[2]
    if type(msg) == "string" then
      msg = msg:gsub("^[^:\n]+:%d+: ", "")
    end
    return "error: " .. tostring(msg)
  end
  return showall(packed.n - 1, table.unpack(packed, 2, packed.n))
end

local failures, total = 0, 0
for i = 1, #arg do
  local cases = dofile(arg[i])
  for n, case in ipairs(cases) do
    total = total + 1
    resetmodules()
    debug.setmetatable(vector2(0, 0), nil)
    debug.setmetatable(mat2(), nil)
    local got = run(case[1])
    if got ~= case[2] then
      failures = failures + 1
      io.write(string.format("FAIL %s #%d\n  source:   %s\n  expected: %s\n  got:      %s\n",
                             arg[i]:match("[^/]*$"), n, case[1], case[2], got))
    end
  end
end
io.write(string.format("%d passed, %d failed\n", total - failures, failures))
os.exit(failures == 0 and 0 or 1)
