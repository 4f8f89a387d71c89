-- The base library's vector functions, and what the unchanged functions
-- do with vectors.
return {
  -- vec
  { "vec()", "error: case:1: vec(...) takes 1 to 4 number arguments only" },
  { "vec(1, 2, 3, 4, 5)", "error: case:1: vec(...) takes 1 to 4 number arguments only" },
  { "vec('1', '2'), vec(1, 2, 3), vec(1, 2, 3, 4)", "vector2(1, 2), vector3(1, 2, 3), vector4(1, 2, 3, 4)" },
  { "vec(vector2(1, 2))", "error: case:1: bad argument #1 to 'vec' (number expected, got vector2)" },
  { "vec(1, {}, 3, {})", "error: case:1: bad argument #4 to 'vec' (number expected, got table)" },
  { "vec(3), type(vec(3)), math.type(vec(3)), vec(0.1)", '3.0, "number", "float", 0.10000000149011612' },
  -- vector2, vector3, vector4 and their short names
  { "vector4(vector2(1, 2), vector2(3, 4)), vector3(vector2(1, 2), 3), vec3(1, vector2(2, 3)), vec4(vector3(1, 2, 3), 4)",
    "vector4(1, 2, 3, 4), vector3(1, 2, 3), vector3(1, 2, 3), vector4(1, 2, 3, 4)" },
  { "vector2 == vec2, vector3 == vec3, vector4 == vec4", "true, true, true" },
  { "vector2(vector3(1, 2, 3))", "error: case:1: vector2(...) requires exactly 2 numbers" },
  { "vector3()", "error: case:1: vector3(...) requires exactly 3 numbers" },
  { "vector4(1, 2, 3)", "error: case:1: vector4(...) requires exactly 4 numbers" },
  { "vector3('1', 2, 3)", "error: case:1: vector3(...) argument 1 had type string" },
  { "vector3(1, 2, 3, nil)", "error: case:1: vector3(...) argument 4 had type nil" },
  { "vector2(1, 2, 3, 'x')", "error: case:1: vector2(...) requires exactly 2 numbers" },
  { "vector2(1, 2, 'x')", "error: case:1: vector2(...) argument 3 had type string" },
  { "vector4(quat(1, 0, 0, 0))", "error: case:1: vector4(...) argument 1 had type quat" },
  -- quat
  { "quat(1, 0, 0, 0), quat('1', '0', '0', '0'), table.unpack(quat(1, 2, 3, 4))", "quat(1, 0, 0, 0), quat(1, 0, 0, 0), 1.0, 2.0, 3.0, 4.0" },
  { "quat(90, vector3(0, 0, 1))", "quat(0.7071068, 0, 0, 0.7071068)" },
  { "quat(90, vector3(0, 0, 2))", "quat(0.7071068, 0, 0, 1.414214)" },
  { "quat(vector3(1, 0, 0), vector3(1, 0, 0)), quat(vector3(1, 0, 0), vector3(-1, 0, 0)), quat(vector3(0, 1, 0), vector3(0, -1, 0))",
    "quat(1, 0, 0, 0), quat(0, 0, 0, -1), quat(0, 0, 0, 1)" },
  { "quat(vector3(1, 0, 0), vector3(0, 1, 0))", "quat(0.7071068, 0, 0, 0.7071068)" },
  { "local q = quat(vector3(0, 0, 0), vector3(1, 0, 0)) return q.w ~= q.w, q.x ~= q.x", "true, true" },
  { "quat(1, 2)", "error: case:1: Invalid params, try quat(n,n,n,n) quat(n,v3) quat(v3,v3)" },
  { "quat(1, vector2(1, 2))", "error: case:1: Invalid params, try quat(n,n,n,n) quat(n,v3) quat(v3,v3)" },
  { "quat(1, 2, 3, {})", "error: case:1: Invalid params, try quat(n,n,n,n) quat(n,v3) quat(v3,v3)" },
  -- products
  { "dot(vector3(1, 2, 3), vector3(4, 5, 6)), dot(vector2(1, 2), vector2(3, 4)), dot(quat(1, 2, 3, 4), quat(1, 2, 3, 4))", "32.0, 11.0, 30.0" },
  { "dot(vector3(1, 2, 3), vector2(1, 2))", "error: case:1: bad argument #2 to 'dot' (vector3 expected, got vector2)" },
  { "dot(1, 2)", "error: case:1: Invalid params, try dot(v,v)" },
  { "dot(vector2(1, 2))", "error: case:1: Invalid params, try dot(v,v)" },
  { "cross(vector3(1, 0, 0), vector3(0, 1, 0))", "vector3(0, 0, 1)" },
  { "cross(vector3(1, 0, 0))", "error: case:1: Invalid params, try cross(v,v)" },
  { "cross(vector2(1, 0), vector3(0, 1, 0))", "error: case:1: bad argument #1 to 'cross' (vector3 expected, got vector2)" },
  -- inv, slerp, norm
  { "inv(quat(1, 2, 3, 4)), tostring(inv(quat(1, 0, 0, 0)))", 'quat(1, -2, -3, -4), "quat(1, -0, -0, -0)"' },
  { "inv()", "error: case:1: Invalid params, try inv(q)" },
  { "inv(vector4(1, 2, 3, 4))", "error: case:1: bad argument #1 to 'inv' (quat expected, got vector4)" },
  { "local q = quat(1, 0, 0, 0) return rawequal(slerp(q, q, 0.5), q), slerp(q, quat(-1, 0, 0, 0), 0.3)", "true, quat(1, 0, 0, 0)" },
  { "slerp(quat(1, 0, 0, 0), quat(90, vector3(0, 0, 1)), 0.5)", "quat(0.9238796, 0, 0, 0.3826834)" },
  { "slerp(quat(1, 0, 0, 0), quat(90, vector3(0, 0, 1)), 'x')", "quat(0.9999999, 0, 0, 0)" },
  { "slerp(quat(1, 0, 0, 0), quat(1, 0, 0, 0))", "error: case:1: Invalid params, try slerp(q1,q2,a)" },
  { "slerp(quat(1, 0, 0, 0), 1, 2)", "error: case:1: bad argument #2 to 'slerp' (quat expected, got number)" },
  { "norm(vector2(3, 4)), norm(quat(2, 0, 0, 0)), norm(vector4(0, 0, 0, 5))", "vector2(0.6, 0.8), quat(1, 0, 0, 0), vector4(0, 0, 0, 1)" },
  { "norm(vector3(0, 0, 0))", "error: case:1: Cannot normalise vector3(0,0,0)" },
  { "norm(vector2(1e-30, 0))", "error: case:1: Cannot normalise vector2(0,0)" },
  { "norm(quat(0, 0, 0, 0))", "error: case:1: Cannot normalise quat(0,0,0,0)" },
  { "norm(vector4(0, 0, 0, 0))", "error: case:1: Cannot normalise vector4(0,0,0,0)" },
  { "norm(1)", "error: case:1: Invalid arguments, try norm(v) or norm(q)." },
  { "local v = norm(vector2(0/0, 1)) return v.x ~= v.x", "true" },
  -- table.unpack
  { "table.unpack(vector3(1, 2, 3))", "1.0, 2.0, 3.0" },
  { "table.unpack(vector3(1, 2, 3), 1, 2)", "1.0, 2.0" },
  { "select('#', table.unpack({1, 2, 3}, 2)), select('#', table.unpack({}, 1, 0))", "2, 0" },
  { "table.unpack({}, 1, 1e8)", "error: case:1: too many results to unpack" },
  -- type, _VERSION and the other functions
  { "type()", "error: case:1: bad argument #1 to 'type' (value expected)" },
  { "_VERSION, type(vector2(1, 2)), type(quat(1, 0, 0, 0))", '"KezLua 5.3", "vector2", "quat"' },
  { "tonumber(vector2(1, 2)), ('%s'):format(vector2(1, 2)), table.concat({vector2(1, 2)})", 'nil, "vector2(1, 2)", "vector2(1, 2)"' },
  { "('%q'):format(vector2(1, 2))", '"\\"vector2(1, 2)\\""' },
  { "string.gsub('ab', 'a', vector2(1, 2))", "error: case:1: bad argument #3 to 'gsub' (string/function/table expected)" },
  { "string.gsub('ab', 'a', function() return vector2(1, 2) end)", '"vector2(1, 2)b", 1' },
  { "rawlen(vector2(1, 2))", "error: case:1: bad argument #1 to 'rawlen' (table or string expected)" },
  { "bit32, package, unpack", "nil, nil, nil" },
  { "string.pack('l', 1):len(), string.pack('L', 1):len(), string.pack('j', 1):len(), string.pack('i', 1):len(), string.pack('s', 'a'):len()",
    "4, 4, 8, 4, 9" },
  { "string.pack('h', 1):len(), string.pack('T', 1):len(), string.pack('d', 1):len(), string.pack('f', 1):len(), string.pack('i16', 1):len()",
    "2, 8, 8, 4, 16" },
  { "string.unpack('l', string.pack('l', -2))", "-2, 5" },
  { "string.pack('!l', 1):len(), string.pack('b!d', 1, 2):len()", "4, 16" },
  -- the table functions choose their accessors once per call: a proxy whose
  -- metatable goes away during a sort fails cleanly
  { [=[local f, store = io.tmpfile(), {3, 1, 2}
      debug.setmetatable(f, {__index = store, __newindex = store, __len = function() return 3 end})
      table.sort(f) local sorted = table.concat(store, ',')
      store[1], store[3] = 3, 1
      return sorted, pcall(table.sort, f, function(a, b) debug.setmetatable(f, nil) return a < b end)]=],
    '"1,2,3", false, "attempt to index a userdata value"' },
}
