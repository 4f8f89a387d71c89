local turn = quat(90, vector3(0, 0, 1))
local east = vector3(1, 0, 0)
local north = turn * east
print(('Hello from %s: %s turned by %s is %s'):format(_VERSION, east, turn, vector3(math.floor(north.x + 0.5), math.floor(north.y + 0.5), north.z)))
