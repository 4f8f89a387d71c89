-- Errors: pcall, xpcall with handlers, error levels and objects,
-- tracebacks, and the messages of the virtual machine.
local function f() error("plain") end
local function g() error("level two", 2) end
local function h() error({code = 42}) end
print(pcall(f))
print(pcall(g))
print(select(2, pcall(h)).code)
print(pcall(error))
print(pcall(error, nil))
print(pcall(error, "no position", 0))
print(xpcall(f, function(m) return "handled: " .. m end))
print(xpcall(function() return 1, 2 end, print))
print(select("#", xpcall(f, function() end)))

local tb = select(2, xpcall(function() local x = nil; x() end, debug.traceback))
print((tb:gsub("\n%s*", " | ")))
print((debug.traceback("message", 1):gsub("\n%s*", " | ")))

local cases = {
  function() return 1 + {} end,
  function() return #true end,
  function() return {} < {} end,
  function() return 1 < "x" end,
  function() return ("x"):bad() end,
  function() local t = {} t[nil] = 1 end,
  function() return 1 // 0 end,
  function() return 1 % 0 end,
  function() return 2^63 | 0 end,
  function() return "a" | 1 end,
  function() return math.huge // 1 end,
  function() local a; a.b.c = 1 end,
  function() return string.rep("x", -1) .. nil end,
  function() return setmetatable({}, {__index = function(t, k) return k * 2 end}).x end,
  function() return tostring(nil) .. {} end,
  function() undefinedglobal() end,
  function() return ("abc"):sub({}) end,
  function() return string.format("%d", 1.5) end,
  function() return math.ult({}, 1) end,
  function() return next({}, 1) end,
  function() return select(-5, 1) end,
  function() return table.concat({1, {}, 3}) end,
  function() return ipairs() end,
  function() return setmetatable(1, {}) end,
  function() return string.char(256) end,
  function() return utf8.char(-1) end,
  function() return load(function() return {} end) end,
  function() return tonumber("10", 99) end,
}
for i, c in ipairs(cases) do print(i, pcall(c)) end

-- an error object with __tostring reaches the top as text
print(select(2, pcall(error, setmetatable({}, {__tostring = function() return "custom" end}))))
-- errors in __gc are collected quietly, errors in error handlers are not
print(xpcall(f, function() error("again") end))
collectgarbage()
print("end")
