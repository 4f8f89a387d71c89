-- Runs a table of cases through the dialect and compares what each case
-- produces with what it expects.
--
--   qlua53 runner.lua <cases.lua>...
--   lua5.3 runner.lua --differ <cases.lua>...
--
-- With --differ the run passes only when every case gives something else
-- than expected: a table of the dialect's differences, run on stock Lua.
--
-- A case file returns a list of { source, expected }. The source is an
-- expression list, or else a chunk (which may return values itself), named
-- "=case", so messages carry the position prefix "case:<line>: ".
-- The results are shown one by one and joined with ", "; an error shows as
-- "error: " and its message. The metatables of numbers and the four vector
-- kinds are cleared after each case.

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
    return "error: " .. tostring(packed[2])
  end
  return showall(packed.n - 1, table.unpack(packed, 2, packed.n))
end

local kinds = { 0 }
if vector2 then
  kinds = { 0, vector2(0, 0), vector3(0, 0, 0), vector4(0, 0, 0, 0), quat(1, 0, 0, 0) }
end

local differ = arg[1] == "--differ"
local failures, total = 0, 0
for i = differ and 2 or 1, #arg do
  local cases = dofile(arg[i])
  for n, case in ipairs(cases) do
    total = total + 1
    local got = run(case[1])
    for _, v in ipairs(kinds) do
      debug.setmetatable(v, nil)
    end
    if differ and got == case[2] then
      failures = failures + 1
      io.write(string.format("SAME %s #%d\n  source:   %s\n  both:     %s\n",
                             arg[i]:match("[^/]*$"), n, case[1], got))
    elseif not differ and got ~= case[2] then
      failures = failures + 1
      io.write(string.format("FAIL %s #%d\n  source:   %s\n  expected: %s\n  got:      %s\n",
                             arg[i]:match("[^/]*$"), n, case[1], case[2], got))
    end
  end
end
io.write(string.format("%d passed, %d failed\n", total - failures, failures))
os.exit(failures == 0 and 0 or 1)
