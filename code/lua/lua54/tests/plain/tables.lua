-- Tables: constructors, length, insertion, sorting, metatables.
local t = {10, 20, 30, nil, 50, x = 1, ["y z"] = 2}
print(#t == 5 or #t == 3, t[1], t.x, t["y z"], rawlen({1, 2, 3}), select("#", table.unpack({1, 2, nil, 4}, 1, 4)))
local list = {}
for i = 1, 100 do list[#list + 1] = (i * 37) % 101 end
table.sort(list)
print(list[1], list[50], list[100], #list)
table.sort(list, function(a, b) return a > b end)
print(table.concat(list, ",", 1, 10))
table.insert(list, 1, -1) table.insert(list, 999)
print(list[1], list[#list], table.remove(list), table.remove(list, 1), #list)
print(table.concat({}, ","), table.concat({1, 2.5, "x"}, "-"), pcall(table.concat, {{}}))
print(table.unpack({1, 2, 3}), table.unpack({1, 2, 3}, 2), table.pack(1, nil, 3).n)
local moved = table.move({1, 2, 3, 4, 5}, 2, 4, 1)
print(table.concat(moved, " "))
local keys = {}
local h = {alpha = 1, beta = 2, gamma = 3, [1.5] = 4, [true] = 5}
for k in pairs(h) do keys[#keys + 1] = tostring(k) end
table.sort(keys)
print(table.concat(keys, " "))
local mt = {__index = function(t, k) return k .. "!" end, __len = function() return 42 end,
            __call = function(self, a) return "called " .. a end, __tostring = function() return "T" end,
            __concat = function(a, b) return "cat" end, __eq = function() return true end,
            __lt = function() return true end, __le = function() return false end, __unm = function() return "neg" end,
            __close = function() end, __name = "MyType"}
local o = setmetatable({}, mt)
local p = setmetatable({}, mt)
print(o.foo, #o, o(5), tostring(o), o .. 1, 1 .. o, o == p, o < p, o <= p, -o, rawequal(o, p))
print(getmetatable("abc").__index == string, getmetatable(o) == mt)
print(pcall(setmetatable, o, 1))
print(pcall(function() local x = nil return x.y end))
print(pcall(function() local x = {} return x.y.z end))
print(pcall(function() undefinedglobal() end))
print(pcall(function() local t = {} t[nil] = 1 end))
print(pcall(function() local t = {} t[0/0] = 1 end))
print(pcall(next, {}, "nokey"))
local weak = setmetatable({}, {__mode = "k"})
weak[{}] = 1
collectgarbage()
print(next(weak))
local prox = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, v * 2) end})
prox.a = 21
print(prox.a)
local n = 0
for i, v in ipairs({1, 2, nil, 4}) do n = n + i end
print(n)
-- Stores into empty slots: plain tables take them, '__newindex' sees every
-- one that is empty, in the array part and in the hash part, through the
-- C API too, also when it joins the metatable after the first stores.
local log = {}
local function logged(t, k, v) log[#log + 1] = k .. "=" .. tostring(v); rawset(t, k, v) end
local arr = {1, 2, 3, 4}
arr[2] = nil
arr[2] = 20
setmetatable(arr, {__newindex = logged})
arr[3] = nil
arr[3] = 30
arr[4] = 40
local hashed = {}
hashed[100] = 1
hashed[100] = nil
setmetatable(hashed, {__newindex = logged})
hashed[100] = 5
local later = {}
local mt = {}
setmetatable(later, mt)
later[1] = 1
later[1] = nil
later[2] = 2
mt.__newindex = logged
later[1] = 10
later[3] = 30
local inserted = setmetatable({1, 2}, {__newindex = logged})
table.insert(inserted, 3)
table.insert(inserted, 1, 0)
print(arr[2], arr[3], arr[4], hashed[100], later[1], later[2], later[3], #inserted, table.concat(log, " "))
