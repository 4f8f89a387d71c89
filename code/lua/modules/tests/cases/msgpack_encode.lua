-- The value encoder: integers in every width with the unsigned and signed
-- forms, floats, strings in the three header families, tables as arrays or
-- maps, nesting limits, vectors and values without a MessagePack form.
return {
  -- integers, smallest form
  { "hex(msgpack.pack(0, 127, -1, -32))", '"00 7f ff e0"' },
  { "hex(msgpack.pack(128)), hex(msgpack.pack(255)), hex(msgpack.pack(256))", '"cc 80", "cc ff", "cd 01 00"' },
  { "hex(msgpack.pack(65535)), hex(msgpack.pack(65536)), hex(msgpack.pack(2147483648))", '"cd ff ff", "ce 00 01 00 00", "ce 80 00 00 00"' },
  { "hex(msgpack.pack(4294967295)), hex(msgpack.pack(4294967296))", '"ce ff ff ff ff", "cf 00 00 00 01 00 00 00 00"' },
  { "hex(msgpack.pack(math.maxinteger))", '"cf 7f ff ff ff ff ff ff ff"' },
  { "hex(msgpack.pack(-33)), hex(msgpack.pack(-128)), hex(msgpack.pack(-129)), hex(msgpack.pack(-32768))", '"d0 df", "d0 80", "d1 ff 7f", "d1 80 00"' },
  { "hex(msgpack.pack(-32769)), hex(msgpack.pack(-2147483648)), hex(msgpack.pack(-2147483649))", '"d2 ff ff 7f ff", "d2 80 00 00 00", "d3 ff ff ff ff 7f ff ff ff"' },
  { "hex(msgpack.pack(math.mininteger))", '"d3 80 00 00 00 00 00 00 00"' },
  -- integers, signed-only form
  { "msgpack.set_integer('signed') return hex(msgpack.pack(127)), hex(msgpack.pack(128)), hex(msgpack.pack(255))", '"7f", "d1 00 80", "d1 00 ff"' },
  { "msgpack.set_integer('signed') return hex(msgpack.pack(32767)), hex(msgpack.pack(32768)), hex(msgpack.pack(65535))", '"d1 7f ff", "d2 00 00 80 00", "d2 00 00 ff ff"' },
  { "msgpack.set_integer('signed') return hex(msgpack.pack(2147483647)), hex(msgpack.pack(2147483648))", '"d2 7f ff ff ff", "d3 00 00 00 00 80 00 00 00"' },
  { "msgpack.setoption('unsigned', false) return hex(msgpack.pack(-33)), hex(msgpack.pack(-1))", '"d0 df", "ff"' },
  -- floats
  { "hex(msgpack.pack(1.5))", '"cb 3f f8 00 00 00 00 00 00"' },
  { "msgpack.setoption('float', true) return hex(msgpack.pack(1.5)), hex(msgpack.pack(3))", '"ca 3f c0 00 00", "03"' },
  { "hex(msgpack.pack(2.0)), hex(msgpack.pack(-0.0))", '"cb 40 00 00 00 00 00 00 00", "cb 80 00 00 00 00 00 00 00"' },
  { "hex(msgpack.pack(1/0)), hex(msgpack.pack(-1/0))", '"cb 7f f0 00 00 00 00 00 00", "cb ff f0 00 00 00 00 00 00"' },
  { "msgpack.setoption('integer', true) return hex(msgpack.pack(2.5)), hex(msgpack.pack(7.0)), hex(msgpack.pack(-3))", '"00", "07", "fd"' },
  -- strings
  { "hex(msgpack.pack('')), hex(msgpack.pack('abc'))", '"a0", "a3 61 62 63"' },
  { "hex(msgpack.pack(('x'):rep(31))):sub(1, 2), hex(msgpack.pack(('x'):rep(32))):sub(1, 5), hex(msgpack.pack(('x'):rep(256))):sub(1, 8)", '"bf", "d9 20", "da 01 00"' },
  { "hex(msgpack.pack(('x'):rep(65536))):sub(1, 14)", '"db 00 01 00 00"' },
  { "msgpack.set_string('string_compat') return hex(msgpack.pack(('x'):rep(32))):sub(1, 8), hex(msgpack.pack('ab'))", '"da 00 20", "a2 61 62"' },
  { "msgpack.set_string('string_binary') return hex(msgpack.pack('ab')), hex(msgpack.pack(('x'):rep(256))):sub(1, 8)", '"c4 02 61 62", "c5 01 00"' },
  { "hex(msgpack.pack('a\\0b'))", '"a3 61 00 62"' },
  -- nil, booleans, several values
  { "hex(msgpack.pack(nil, true, false))", '"c0 c3 c2"' },
  { "hex(msgpack.pack_args()), hex(msgpack.pack_args(1, nil, 'a'))", '"90", "93 01 c0 a1 61"' },
  { "msgpack.pack()", "error: bad argument #0 to 'pack' (MessagePack pack needs input)" },
  { "#msgpack.pack_args(table.unpack({}, 1, 16)), hex(msgpack.pack_args(table.unpack({}, 1, 16))):sub(1, 8)", '19, "dc 00 10"' },
  -- arrays and maps
  { "hex(msgpack.pack({1, 2, 3}))", '"93 01 02 03"' },
  { "hex(msgpack.pack({}))", '"90"' },
  { "msgpack.setoption('empty_table_as_array', false) return hex(msgpack.pack({}))", '"80"' },
  { "msgpack.set_array('always_as_map') return hex(msgpack.pack({})), hex(msgpack.pack({7}))", '"80", "81 01 07"' },
  { "hex(msgpack.pack({[1] = 1, [3] = 3}))", '"82 01 01 03 03"' },
  { "msgpack.set_array('with_hole') return hex(msgpack.pack({[1] = 1, [3] = 3}))", '"93 01 c0 03"' },
  { "hex(msgpack.pack({n = 2})), hex(msgpack.pack({n = 2, 'a', 'b'}))", '"81 a1 6e 02", "92 a1 61 a1 62"' },
  { "msgpack.set_array('with_hole') return hex(msgpack.pack({n = 2})), hex(msgpack.pack({n = 3, 'a'}))", '"92 c0 c0", "93 a1 61 c0 c0"' },
  { "msgpack.set_array('with_hole') return hex(msgpack.pack({[1] = 1, [40] = 40}))", '"82 01 01 28 28"' },
  { "msgpack.set_array('with_hole') return #msgpack.pack({[1] = 1, [16] = 16}), #msgpack.pack({[1] = 1, [2] = 2, [4] = 4, [30] = 30})", "19, 9" },
  { "msgpack.set_array('with_hole') return hex(msgpack.pack({[1] = 1, [2] = 2, [3] = 3, [5] = 5, [6] = 6, [7] = 7, [8] = 8, [9] = 9, [10] = 10, [11] = 11, [12] = 12, [13] = 13, [14] = 14, [15] = 15, [16] = 16, [17] = 17, [18] = 18})):sub(1, 11)", '"dc 00 12 01"' },
  { "hex(msgpack.pack({[0] = 'z'})), hex(msgpack.pack({[1.5] = 1})), hex(msgpack.pack({x = 1}))", '"81 00 a1 7a", "81 cb 3f f8 00 00 00 00 00 00 01", "81 a1 78 01"' },
  { "hex(msgpack.pack({1, msgpack.null, 3}))", '"93 01 c0 03"' },
  { "hex(msgpack.pack(msgpack.null)), hex(msgpack.pack({a = msgpack.null}))", '"c0", "81 a1 61 c0"' },
  -- nesting: a table at level 16 is written as nil
  { [[local t = {} local inner = t for i = 2, 17 do inner[1] = {} inner = inner[1] end
      return hex(msgpack.pack(t))]], '"91 91 91 91 91 91 91 91 91 91 91 91 91 91 91 91 c0"' },
  { [[local t = {} local inner = t for i = 2, 16 do inner[1] = {} inner = inner[1] end
      return hex(msgpack.pack(t))]], '"91 91 91 91 91 91 91 91 91 91 91 91 91 91 91 90"' },
  { "local t = {} t[1] = t return #msgpack.pack(t)", "17" },
  -- vectors and quaternions
  { "hex(msgpack.pack(vector2(1, 2)))", '"d7 14 00 00 80 3f 00 00 00 40"' },
  { "hex(msgpack.pack(vector3(1, 2, 3)))", '"c7 0c 15 00 00 80 3f 00 00 00 40 00 00 40 40"' },
  { "hex(msgpack.pack(vector4(1, 2, 3, 4)))", '"d8 16 00 00 80 3f 00 00 00 40 00 00 40 40 00 00 80 40"' },
  { "hex(msgpack.pack(quat(1, 0, 0, 0)))", '"d8 17 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f"' },
  { "hex(msgpack.pack(quat(4, 1, 2, 3)))", '"d8 17 00 00 80 3f 00 00 00 40 00 00 40 40 00 00 80 40"' },
  -- values without a MessagePack form
  { "msgpack.pack(print)", "error: type <function> cannot be msgpack'd" },
  { "msgpack.pack(coroutine.create(print))", "error: type <thread> cannot be msgpack'd" },
  { "msgpack.pack(mat2())", "error: type <matrix> cannot be msgpack'd" },
  { "msgpack.pack(io.stdout)", "error: type <userdata> cannot be msgpack'd" },
  { "msgpack.setoption('ignore_invalid', true) return hex(msgpack.pack(print, 1, {print}))", '"c0 01 91 c0"' },
  { "local n = 0 local ok = pcall(msgpack.pack, {1, print}) return ok", "false" },
}
