-- Runs a table of cases through the dialect and compares what each case
-- produces with what it expects.
--
--   qlua54 runner.lua <cases.lua>...
--
-- A case file returns a list of { source, expected }. The source is an
-- expression list, or else a chunk (which may return values itself).
-- The results are shown one by one and joined with ", "; an error shows as
-- "error: " and its message without the "case:<line>: " position. The
-- per-type metatables of vectors and matrices are cleared after each case,
-- unless a runner built on this one sets the global reset_metatables to a
-- function that puts back its own.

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

local function run(source)
  local f = load("return " .. source, "=case")
  local err
  if not f then
    f, err = load(source, "=case")
  end
  if not f then
    return "syntax: " .. err
  end
  local packed = table.pack(pcall(f))
  if not packed[1] then
    local msg = packed[2]
    if type(msg) == "string" then
      msg = msg:gsub("^case:%d+: ", "")
    end
    return "error: " .. tostring(msg)
  end
  return showall(packed.n - 1, table.unpack(packed, 2, packed.n))
end

local reset_metatables = reset_metatables or function()
  debug.setmetatable(vector2(0, 0), nil)
  debug.setmetatable(mat2(), nil)
end

local failures, total = 0, 0
for i = 1, #arg do
  local cases = dofile(arg[i])
  for n, case in ipairs(cases) do
    total = total + 1
    local got = run(case[1])
    reset_metatables()
    if got ~= case[2] then
      failures = failures + 1
      io.write(string.format("FAIL %s #%d\n  source:   %s\n  expected: %s\n  got:      %s\n",
                             arg[i]:match("[^/]*$"), n, case[1], case[2], got))
    end
  end
end
io.write(string.format("%d of %d cases passed\n", total - failures, total))
os.exit(failures == 0 and 0 or 1)
