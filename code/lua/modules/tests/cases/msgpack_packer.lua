-- Packer objects: methods that choose the encoding value by value, the
-- appending metamethods, and the life cycle.
return {
  { "local p = msgpack.new() p:int8(1) return #p, hex(tostring(p))", '1, "01"' },
  { "local p = msgpack.new() return p:int8(1):uint8(255):int16(-2) == p, hex(tostring(p))", 'true, "01 cc ff fe"' },
  { "local p = msgpack.new() p:int8(200, -200) return hex(tostring(p))", '"d0 c8 38"' },
  { "local p = msgpack.new() p:uint16(-1) p:int16(40000) p:uint32(-1) p:int32(2^31 + 5) return hex(tostring(p))", '"cd ff ff d1 9c 40 ce ff ff ff ff d2 80 00 00 05"' },
  { "local p = msgpack.new() p:unsigned(-1) p:uint64(5) return hex(tostring(p))", '"cf ff ff ff ff ff ff ff ff 05"' },
  { "local p = msgpack.new() p:signed(-1, 300) p:long_long(70000) return hex(tostring(p))", '"ff cd 01 2c ce 00 01 11 70"' },
  { "local p = msgpack.new() p:signed_int16(200) p:signed_int32(40000) p:signed_int64(2^32) return hex(tostring(p))", '"d1 00 c8 d2 00 00 9c 40 d3 00 00 00 01 00 00 00 00"' },
  { "local p = msgpack.new() p:fix_uint8(1) p:fix_uint16(2) p:fix_uint32(3) p:fix_uint64(4) return hex(tostring(p))", '"cc 01 cd 00 02 ce 00 00 00 03 cf 00 00 00 00 00 00 00 04"' },
  { "local p = msgpack.new() p:fix_int8(-1) p:fix_int16(-2) p:fix_int32(-3) p:fix_int64(-4) return hex(tostring(p))", '"d0 ff d1 ff fe d2 ff ff ff fd d3 ff ff ff ff ff ff ff fc"' },
  { "local p = msgpack.new() p:integer(128) return hex(tostring(p))", '"cc 80"' },
  { "msgpack.set_integer('signed') local p = msgpack.new() p:integer(128) return hex(tostring(p))", '"d1 00 80"' },
  { "local p = msgpack.new() p:integer(3.0, '7', 2.5, {}) return hex(tostring(p))", '"03 07 00 00"' },
  { "local p = msgpack.new() p:float(1.5) p:double('2') p:float({}) return hex(tostring(p))", '"ca 3f c0 00 00 cb 40 00 00 00 00 00 00 00 ca 00 00 00 00"' },
  { "local p = msgpack.new() p:number(3, 1.5) return hex(tostring(p))", '"03 cb 3f f8 00 00 00 00 00 00"' },
  -- the single-byte methods write once whatever they are given
  { "local p = msgpack.new() p:null(1, 2, 3) p['true'](p) p:t() p['false'](p, 9) p:f() p['nil'](p) return hex(tostring(p))", '"c0 c3 c3 c2 c2 c0"' },
  { "local p = msgpack.new() p:boolean(1, false, nil, true) return hex(tostring(p))", '"c3 c2 c2 c3"' },
  -- strings
  { "local p = msgpack.new() p:string('ab', 12, {}) return hex(tostring(p))", '"a2 61 62 a2 31 32 a0"' },
  { "msgpack.set_string('string_binary') local p = msgpack.new() p:string('ab', {}) return hex(tostring(p))", '"c4 02 61 62 c4 00"' },
  { "local p = msgpack.new() p:binary('ab', {}) p:_string({}) p:string_compat(('x'):rep(40)) return hex(tostring(p)):sub(1, 29)", '"c4 02 61 62 c4 00 a0 da 00 28"' },
  { "local p = msgpack.new() p:string(vector2(1, 2)) return tostring(p):sub(2)", '"vec2(1.000000, 2.000000)"' },
  -- containers
  { "local p = msgpack.new() p:map({5}) p:array({5, nil, 7}) return hex(tostring(p))", '"81 01 05 93 05 c0 07"' },
  { "local p = msgpack.new() p:array(vector3(1, 2, 3)) return hex(tostring(p))", '"93 cb 3f f0 00 00 00 00 00 00 cb 40 00 00 00 00 00 00 00 cb 40 08 00 00 00 00 00 00"' },
  { "local p = msgpack.new() p:_table({1, 2}, {a = 1}) p:table({}) p:any('x') return hex(tostring(p))", '"92 01 02 81 a1 61 01 90 a1 78"' },
  { "local p = msgpack.new() p:map('text') p:array(io.stdout) return hex(tostring(p))", '"c0 c0"' },
  { [[local t = {} local inner = t for i = 2, 16 do inner[1] = {} inner = inner[1] end
      local p = msgpack.new() p:array(t) return #tostring(p), hex(tostring(p)):sub(-5)]], '16, "91 c0"' },
  { "local p = msgpack.new() p:vector(quat(1, 0, 0, 0)) return hex(tostring(p))", '"d8 17 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f"' },
  { "local p = msgpack.new() p:vector(1)", "error: invalid vector type" },
  { "local p = msgpack.new() p.int8(p)", "error: bad argument #0 to 'int8' (MessagePack pack needs input)" },
  { "local p = msgpack.new() p:int8()", "error: bad argument #-1 to 'int8' (MessagePack pack needs input)" },
  { "msgpack.new().int8({}, 1)", "error: bad argument #1 to 'int8' (LUA_MSGPACK expected, got table)" },
  -- metamethods
  { "local p = msgpack.new() p(1, 'a') local r = p + 2 local _ = p << {3} return r, hex(tostring(p))", 'nil, "01 a1 61 02 91 03"' },
  { "local p = msgpack.new() local r = p .. 'abc' return r, hex(tostring(p)), #p", 'nil, "61 62 63", 3' },
  { "local p = msgpack.new() local r = p .. 12 return hex(tostring(p))", '"31 32"' },
  { "local p = msgpack.new() p:int8(1) local r = 'x' .. p", "error: bad argument #1 to 'concat' (LUA_MSGPACK expected, got string)" },
  { "local p = msgpack.new() for i = 1, 100 do p:string(('y'):rep(10)) end return #p", "1100" },
  -- closing
  { "local p = msgpack.new() p:int8(1) getmetatable(p).__close(p) return getmetatable(p)", "nil" },
  { "local q do local p <close> = msgpack.new() p:int8(1) q = p end return getmetatable(q), tostring(q):match('^userdata') ~= nil", "nil, true" },
  { "local q do local p <close> = msgpack.new() q = p end return getmetatable(q)", "nil" },
  { "local p = msgpack.new() local mt = getmetatable(p) mt.__close(p) return mt.__len(p)", "error: bad argument #1 to '__len' (LUA_MSGPACK expected, got userdata)" },
  -- a packer outlives the coroutine that made it
  { "local p = coroutine.wrap(function() return msgpack.new() end)() collectgarbage() p:int8(5) return hex(tostring(p))", '"05"' },
}
