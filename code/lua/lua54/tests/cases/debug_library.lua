-- The debug library's function set and its own registry table.
return {
  { "debug.debug, debug.getuservalue, debug.setuservalue, debug.setcstacklimit", "nil, nil, nil, nil" },
  { "local n = 0 for k in pairs(debug) do n = n + 1 end return n", "13" },
  { "debug.getregistry() == debug.getregistry()", "true" },
  { "next(debug.getregistry())", "nil" },
  { "local r = debug.getregistry() return r._LOADED, r[2]", "nil, nil" },
  { "local r = debug.getregistry() return coroutine.wrap(function() return debug.getregistry() == r end)()", "true" },
  { "debug.setmetatable(vector3(0, 0, 0), {}) return getmetatable(vector2(1, 1)) == getmetatable(quat()), getmetatable(mat2())",
    "true, nil" },
  { "debug.setmetatable(mat2(), {}) return getmetatable(vector2(1, 1)), getmetatable(mat3()) ~= nil", "nil, true" },
  { "debug.setmetatable(vector2(0, 0))", "error: bad argument #2 to 'setmetatable' (nil or table expected, got no value)" },
  { "debug.gethook()", "nil" },
  { "select('#', debug.gethook())", "1" },
  { "debug.traceback(vector2(1, 2)):match('^vec2%(1.000000, 2.000000%)\\nstack traceback:') ~= nil", "true" },
  { "debug.traceback({}) ~= nil", "true" },
}
