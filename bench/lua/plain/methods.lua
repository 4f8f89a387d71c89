local Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end
function Point:add(o) self.x = self.x + o.x self.y = self.y + o.y return self end
function Point:len2() return self.x * self.x + self.y * self.y end
local p, d = Point.new(0, 0), Point.new(1, 2)
local acc = 0
for i = 1, 3000000 do
  p:add(d)
  acc = acc + p:len2() % 7
end
print(acc, p.x)
