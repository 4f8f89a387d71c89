-- unpack and next: positions, limits and windows, truncated and invalid
-- input, nesting, every object kind, sentinels and round trips.
return {
  { "msgpack.unpack(''), select('#', msgpack.unpack('')), select('#', msgpack.next(''))", "nil, 0, 0" },
  { "msgpack.unpack(bytes('01 02 03'))", "1, 2, 3" },
  { "msgpack.unpack(bytes('01 02 03'), 1, 2)", "1, 2" },
  { "msgpack.unpack(bytes('01 02 03'), 2)", "2, 3" },
  { "msgpack.unpack(bytes('01 02 03'), 1, 0, 2)", "1, 2" },
  { "msgpack.next(bytes('01 02 03'))", "2, 1" },
  { "msgpack.next(bytes('01 02 03'), 1)", "2, 1" },
  { "msgpack.next(bytes('01 02 03'), 3)", "0, 3" },
  { "msgpack.next(bytes('01 02 03'), 0)", "0, nil" },
  { "msgpack.next(bytes('01 02 03'), 1, 2)", "3, 1, 2" },
  { "msgpack.next(bytes('01 02 03'), 2, 0)", "0, 2, 3" },
  { [[local data, out, pos = msgpack.pack(1, 'b', {3}), {}, 1
      repeat local v pos, v = msgpack.next(data, pos) out[#out + 1] = type(v) until pos <= 0
      return table.concat(out, ' '), pos]], '"number string table", 0' },
  -- truncated input
  { "msgpack.next(bytes('92'))", "-2, nil" },
  { "msgpack.next(bytes('01 92 01'), 2)", "-4, nil" },
  { "msgpack.next(bytes('cd 01'))", "-2, nil" },
  { "msgpack.unpack(bytes('92'))", "error: msgpack format data is incomplete" },
  { "msgpack.unpack(bytes('92 01 02 93'))", "error: msgpack format data is incomplete" },
  { "msgpack.unpack(bytes('a5 61 62'))", "error: msgpack format data is incomplete" },
  { "msgpack.unpack('abc', 4)", "error: msgpack format data is incomplete" },
  -- claims that the remaining bytes cannot hold never reach the parser's allocator
  { "msgpack.unpack(bytes('dd ff ff ff ff'))", "error: msgpack format data is incomplete" },
  { "msgpack.next(bytes('dd ff ff ff ff'))", "-6, nil" },
  { "msgpack.unpack(bytes('92 01 df 7f ff ff ff 01 02'))", "error: msgpack format data is incomplete" },
  { "msgpack.unpack(bytes('93 01 02'))", "error: msgpack format data is incomplete" },
  { "msgpack.next(bytes('01 dc 00 03 01 02 03'), 2)", "0, table" },
  { "msgpack.unpack(bytes('c7 05'))", "error: msgpack format data is incomplete" },
  { "msgpack.unpack(bytes('92 c1 01'))", "error: msgpack format data is invalid" },
  -- argument checks
  { "msgpack.unpack('abc', 5)", "error: start offset greater than input length" },
  { "msgpack.unpack('abc', 2.0)", "error: bad argument #2 to 'unpack' (integer expected)" },
  { "msgpack.unpack('abc', '2')", "error: bad argument #2 to 'unpack' (integer expected)" },
  { "msgpack.unpack('abc', -1)", "error: bad argument #2 to 'unpack' (invalid integer argument)" },
  { "msgpack.unpack('abc', 1, -1)", "error: invalid limit" },
  { "msgpack.unpack(bytes('01 02 03'), 3, 0, 1)", "error: end position less than offset" },
  { "msgpack.unpack(bytes('01 02 03'), 1, 0, 4)", "error: ending offset greater than input ending position" },
  { "msgpack.unpack({})", "error: bad argument #1 to 'unpack' (string expected, got table)" },
  { "msgpack.unpack(1)", "49" },
  -- invalid bytes and nesting
  { "msgpack.unpack(bytes('c1'))", "error: msgpack format data is invalid" },
  { "msgpack.unpack(bytes('01 c1'))", "error: msgpack format data is invalid" },
  { "local t = msgpack.unpack(('\\x91'):rep(32) .. '\\x01') for i = 1, 32 do t = t[1] end return t", "1" },
  { "msgpack.unpack(('\\x91'):rep(33) .. '\\x01')", "error: msgpack memory allocation failed" },
  { "msgpack.unpack(('\\x81\\x01'):rep(33) .. '\\x01')", "error: msgpack memory allocation failed" },
  -- object kinds
  { "msgpack.unpack(bytes('c0 c2 c3'))", "nil, false, true" },
  { "msgpack.unpack(bytes('cc ff cd ff ff ce ff ff ff ff'))", "255, 65535, 4294967295" },
  { "msgpack.unpack(bytes('cf 7f ff ff ff ff ff ff ff')) == math.maxinteger", "true" },
  { "local v = msgpack.unpack(bytes('cf ff ff ff ff ff ff ff ff')) return math.type(v), v == 2^64", '"float", true' },
  { "local v = msgpack.unpack(bytes('cf 80 00 00 00 00 00 00 00')) return math.type(v), v == 2^63", '"float", true' },
  { "msgpack.unpack(bytes('d0 80 d1 80 00 d2 80 00 00 00 e0 ff'))", "-128, -32768, -2147483648, -32, -1" },
  { "msgpack.unpack(bytes('d3 80 00 00 00 00 00 00 00')) == math.mininteger", "true" },
  { "msgpack.unpack(bytes('ca 3f c0 00 00 ca 3d cc cc cd cb 3f f8 00 00 00 00 00 00'))", "1.5, 0.10000000149011612, 1.5" },
  { "math.type(msgpack.unpack(bytes('cb 40 00 00 00 00 00 00 00')))", '"float"' },
  { "msgpack.unpack(bytes('a3 61 00 62 c4 02 01 02 d9 01 7a da 00 01 79 db 00 00 00 01 78'))", '"a\\0b", "\\1\\2", "z", "y", "x"' },
  { "local t = msgpack.unpack(bytes('93 01 c0 03')) return t[1], t[2], t[3], #t == 3 or #t == 1", "1, nil, 3, true" },
  { "msgpack.setoption('sentinel', true) local t = msgpack.unpack(bytes('93 01 c0 03')) return t[2] == msgpack.null", "true" },
  { "local t = msgpack.unpack(bytes('82 c0 01 a1 61 c0')) return next(t)", "nil" },
  { "msgpack.setoption('sentinel', true) local t = msgpack.unpack(bytes('82 c0 01 a1 61 c0')) return t[msgpack.null], t.a", "1, nil" },
  { "local t = msgpack.unpack(bytes('82 a1 61 01 a1 61 02')) return t.a", "2" },
  { "msgpack.unpack(bytes('81 cb 7f f8 00 00 00 00 00 00 01'))", "error: table index is NaN" },
  { "local t = msgpack.unpack(bytes('81 91 01 a1 78')) local k = next(t) return type(k), k[1], t[k]", '"table", 1, "x"' },
  -- vectors
  { "msgpack.unpack(bytes('c7 0c 15 00 00 80 3f 00 00 00 40 00 00 40 40'))", "vec3(1.000000, 2.000000, 3.000000)" },
  { "msgpack.unpack(bytes('d7 14 00 00 80 3f 00 00 00 40'))", "vec2(1.000000, 2.000000)" },
  { "msgpack.unpack(bytes('d8 16 00 00 80 3f 00 00 00 40 00 00 40 40 00 00 80 40'))", "vec4(1.000000, 2.000000, 3.000000, 4.000000)" },
  { "local q = msgpack.unpack(bytes('d8 17 00 00 80 3f 00 00 00 40 00 00 40 40 00 00 80 40')) return type(q), q.x, q.y, q.z, q.w", '"quat", 1.0, 2.0, 3.0, 4.0' },
  { "msgpack.unpack(bytes('d7 15 00 00 80 3f 00 00 00 40'))", "error: msgpack vector: expected <12> actual <8>" },
  { "msgpack.unpack(bytes('d6 17 00 00 80 3f'))", "error: msgpack vector: expected <16> actual <4>" },
  { "msgpack.unpack(bytes('d4 0a 41'))", '"A"' },
  { "msgpack.unpack(bytes('c7 00 05'))", '""' },
  -- round trips under the default options
  { [=[local v = {1, -1, 2^53, math.maxinteger, math.mininteger, 0.1, -0.0, 1/0, 'str', true, false,
                 vector2(1, 2), vector3(0.5, -1, 3), vector4(1, 2, 3, 4), quat(0.5, 0.5, 0.5, 0.5), {a = {b = {1, 2}}}, msgpack.null}
      local back = msgpack.unpack(msgpack.pack(v))
      local same = true
      for i = 1, 16 do
        local a, b = v[i], back[i]
        if type(a) == 'table' then same = same and b.a.b[2] == 2
        else same = same and a == b and math.type(a) == math.type(b) and type(a) == type(b) end
      end
      return same, back[17], 1 / back[7]]=], "true, nil, -inf" },
  { "local v = {} for i = 1, 70000 do v[i] = i end local back = msgpack.unpack(msgpack.pack(v)) return #back, back[70000]", "70000, 70000" },
  { "local s = ('q'):rep(100000) return msgpack.unpack(msgpack.pack(s)) == s", "true" },
}
