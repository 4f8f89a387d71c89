-- Metatables: every event, inheritance chains, rawget/rawset and
-- weak tables.
local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end
V.__sub = function(a, b) return setmetatable({x = a.x - b.x}, V) end
V.__mul = function(a, b) return setmetatable({x = (type(a) == "number" and a or a.x) * (type(b) == "number" and b or b.x)}, V) end
V.__div = function(a, b) return a.x / b.x end
V.__mod = function(a, b) return a.x % b.x end
V.__pow = function(a, b) return a.x ^ b end
V.__unm = function(a) return setmetatable({x = -a.x}, V) end
V.__idiv = function(a, b) return a.x // b.x end
V.__band = function(a, b) return "band" end
V.__shl = function(a, b) return "shl" end
V.__bnot = function(a) return "bnot" end
V.__concat = function(a, b) return "cat" end
V.__len = function(a) return 99 end
V.__eq = function(a, b) return a.x == b.x end
V.__lt = function(a, b) return a.x < b.x end
V.__le = function(a, b) return a.x <= b.x end
V.__call = function(self, y) return self.x + y end
V.__tostring = function(a) return "V(" .. a.x .. ")" end
V.__close = nil
function V.new(x) return setmetatable({x = x}, V) end
function V:double() return V.new(self.x * 2) end
local a, b = V.new(3), V.new(4)
print(tostring(a + b), tostring(a - b), tostring(2 * a), a / b, a % b, a ^ 2, tostring(-a), a // b)
print(a & b, a << 1, ~a, a .. "s", "s" .. a, #a, a == V.new(3), a ~= b, a < b, a <= b, a > b, a(10))
print(tostring(a:double()), rawequal(a, V.new(3)), rawlen(a), rawget(a, "double"))

local base = {greet = function() return "hello" end}
local mid = setmetatable({}, {__index = base})
local obj = setmetatable({}, {__index = mid})
print(obj.greet(), obj.missing)

local log = {}
local proxy = setmetatable({}, {__newindex = function(t, k, v) log[#log + 1] = k rawset(t, k, v) end})
proxy.a = 1 proxy.a = 2 proxy.b = 3
print(#log, log[1], log[2], proxy.a)

local ro = setmetatable({}, {__index = {x = 1}, __newindex = function() error("read-only", 2) end, __metatable = "locked"})
print(ro.x, pcall(function() ro.y = 1 end))
print(getmetatable(ro), pcall(setmetatable, ro, {}))
print(getmetatable("").__index == string, ("x"):rep(2))

local weak = setmetatable({}, {__mode = "k"})
weak[{}] = 1
local keep = {}
weak[keep] = 2
collectgarbage() collectgarbage()
local n = 0 for _ in pairs(weak) do n = n + 1 end
print(n, weak[keep])

local gcran = false
do setmetatable({}, {__gc = function() gcran = true end}) end
collectgarbage() collectgarbage()
print(gcran)

local t = setmetatable({}, {__pairs = function(t) return function(_, k) if not k then return 1, "one" end end, t, nil end})
for k, v in pairs(t) do print(k, v) end
print(select("#", table.unpack({1, 2, nil, 4}, 1, 4)), next({}), type(next), #{1, 2, 3, nil, 5} >= 3)
local arr = {5, 2, 8, 1}
table.sort(arr) print(table.concat(arr, " "))
table.sort(arr, function(x, y) return x > y end) print(table.concat(arr, " "))
table.insert(arr, 1, 0) table.insert(arr, 9) print(table.concat(arr, " "), table.remove(arr), table.remove(arr, 1), #arr)
print(table.concat(table.move({1, 2, 3}, 1, 3, 2), ","), table.pack(1, nil, 3).n, pcall(table.insert, {}, 5, 1))
