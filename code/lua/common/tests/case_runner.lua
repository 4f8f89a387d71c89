-- Runs tables of cases through a Lua dialect and compares what each case
-- produces with what it expects.
--
--   qlua54 case_runner.lua <cases.lua>...
--   qlua53 case_runner.lua --positions <cases.lua>...
--   lua5.3 case_runner.lua --positions --differ <cases.lua>...
--
-- A case file returns a list of { source, expected }. The source is an
-- expression list, or else a chunk (which may return values itself), named
-- "=case". The results are shown one by one and joined with ", "; an error
-- shows as "error: " and its message, without its "case:<line>: " position
-- unless --positions keeps it.
--
-- With --differ the run passes only when every case gives something else
-- than expected: a table of a dialect's differences, run on stock Lua.
--
-- The metatables of numbers and of every vector and matrix kind the
-- dialect has are cleared after each case. A runner built on this one may
-- set, before it runs this file, the globals
--   reset_metatables()     what runs after each case instead
--   case_environment()     a fresh environment for each case's chunk
--   case_names             a table from values to the text they show as
--   case_position          the pattern of the position an error loses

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
  elseif case_names and case_names[v] ~= nil then
    return case_names[v]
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

local options, files = {}, {}
for i = 1, #arg do
  local option = arg[i]:match("^%-%-(.*)$")
  if option == "positions" or option == "differ" then
    options[option] = true
  elseif option then
    error("unknown option --" .. option)
  else
    files[#files + 1] = arg[i]
  end
end

local position = case_position or "^case:%d+: "

local function run(source)
  local env = case_environment and case_environment() or _ENV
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
    if type(msg) == "string" and not options.positions then
      msg = msg:gsub(position, "")
    end
    return "error: " .. tostring(msg)
  end
  return showall(packed.n - 1, table.unpack(packed, 2, packed.n))
end

-- One value of each kind that can carry a metatable of its own.
local kinds = { 0 }
if vector2 then
  for _, v in ipairs({ vector2(0, 0), vector3(0, 0, 0), vector4(0, 0, 0, 0), quat(1, 0, 0, 0) }) do
    kinds[#kinds + 1] = v
  end
end
if mat2 then
  kinds[#kinds + 1] = mat2()
end

local reset_metatables = reset_metatables or function()
  for _, v in ipairs(kinds) do
    debug.setmetatable(v, nil)
  end
end

local failures, total = 0, 0
for _, file in ipairs(files) do
  local cases = dofile(file)
  for n, case in ipairs(cases) do
    total = total + 1
    local got = run(case[1])
    reset_metatables()
    if options.differ and got == case[2] then
      failures = failures + 1
      io.write(string.format("SAME %s #%d\n  source:   %s\n  both:     %s\n",
                             file:match("[^/]*$"), n, case[1], got))
    elseif not options.differ and got ~= case[2] then
      failures = failures + 1
      io.write(string.format("FAIL %s #%d\n  source:   %s\n  expected: %s\n  got:      %s\n",
                             file:match("[^/]*$"), n, case[1], case[2], got))
    end
  end
end
io.write(string.format("%d passed, %d failed\n", total - failures, failures))
os.exit(failures == 0 and 0 or 1)
