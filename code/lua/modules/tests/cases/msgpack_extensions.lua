-- Script-defined extension types: registration and its errors, encoding
-- through the value's metatable, the registry, aliases and type
-- associations, function references, and decoding through __unpack.
return {
  { "local e = {__ext = 42, __pack = function() return 'abc' end, __unpack = function() end} return msgpack.extend(e) == e, msgpack.extend_get(42) == e", "true, true" },
  { "msgpack.extend({__ext = 20, __pack = print, __unpack = print})", "error: bad argument #1 to 'extend' (Reserved extension-type identifier)" },
  { "msgpack.extend({__ext = 23, __pack = print, __unpack = print})", "error: bad argument #1 to 'extend' (Reserved extension-type identifier)" },
  { "msgpack.extend({__ext = 128, __pack = print, __unpack = print})", "error: bad argument #1 to 'extend' (Invalid extension-type identifier)" },
  { "msgpack.extend({__ext = -129, __pack = print, __unpack = print})", "error: bad argument #1 to 'extend' (Invalid extension-type identifier)" },
  { "msgpack.extend({__ext = '5', __pack = print, __unpack = print})", "error: bad argument #1 to 'extend' (invalid extension-type identifier)" },
  { "msgpack.extend({__ext = 5, __pack = print})", "error: bad argument #1 to 'extend' (missing pack/unpack metamethods.)" },
  { "msgpack.extend(5)", "error: bad argument #1 to 'extend' (table expected, got number)" },
  { "msgpack.extend({__ext = -128, __pack = print, __unpack = print}) msgpack.extend({__ext = 127, __pack = print, __unpack = print}) return msgpack.extend_get(-128) ~= nil, msgpack.extend_get(127) ~= nil", "true, true" },
  { "local e = {__ext = 2.5, __pack = print, __unpack = print} msgpack.extend(e) return msgpack.extend_get(0) == e", "true" },
  { "msgpack.extend_get(21), msgpack.extend_get(3)", "nil, nil" },
  { "msgpack.extend_get(300)", "error: bad argument #1 to 'extend_get' (Invalid extension-type identifier)" },
  { [[msgpack.extend({__ext = 5, __pack = print, __unpack = print})
      local ok, err = pcall(msgpack.extend_clear, 5, 300)
      return msgpack.extend_get(5), err:gsub('^[^:]+:%d+: ', '')]], "nil, \"bad argument #2 to 'msgpack.extend_clear' (Invalid extension-type identifier)\", 0" },
  { "msgpack.extend_clear(22)", "error: bad argument #1 to 'extend_clear' (Reserved extension-type identifier)" },
  -- encoding through the registry
  { [[msgpack.extend({__ext = 42, __pack = function(v, id) return 'abc' end, __unpack = print})
      return hex(msgpack.pack(setmetatable({}, {__ext = 42})))]], '"c7 03 2a 61 62 63"' },
  { [[msgpack.extend({__ext = 42, __pack = function(v, id) return 'abcd' end, __unpack = print})
      return hex(msgpack.pack(setmetatable({}, {__ext = 42})))]], '"d6 2a 61 62 63 64"' },
  { [[msgpack.extend({__ext = 42, __pack = function(v, id) return '\xc3', true end, __unpack = print})
      return hex(msgpack.pack(setmetatable({}, {__ext = 42})))]], '"c3"' },
  { [[msgpack.extend({__ext = -5, __pack = function(v, id) return tostring(id) end, __unpack = print})
      return hex(msgpack.pack(setmetatable({}, {__ext = -5})))]], '"d5 fb 2d 35"' },
  { "msgpack.pack(setmetatable({}, {__ext = 42}))", "error: msgpack extension type: not registered!" },
  { "msgpack.setoption('ignore_invalid', true) return msgpack.pack(setmetatable({}, {__ext = 42}))", "error: msgpack extension type: not registered!" },
  { "msgpack.setoption('ignore_invalid', true) local u = io.stdout local mt = getmetatable(u) mt.__ext = 42 local r = hex(msgpack.pack(u)) mt.__ext = nil return r", '"c0"' },
  { "hex(msgpack.pack(setmetatable({7}, {__ext = 42.0})))", '"91 07"' },
  -- the value's own __pack
  { "hex(msgpack.pack(setmetatable({}, {__pack = function(v, id) return '\\x05' .. id, true end})))", '"05 30"' },
  { "msgpack.pack(setmetatable({}, {__pack = function(v, id) return 'xy' end}))", "error: unregistered extension identifier must return <encoding, true>" },
  { "msgpack.pack(setmetatable({}, {__pack = function(v, id) return 5 end}))", "error: invalid encoder result from encoder <0>" },
  { "msgpack.pack(setmetatable({}, {__pack = function(v, id) error('mine') end}))", "error: mine" },
  { [[msgpack.extend({__ext = 42, __pack = function() return 'reg' end, __unpack = print})
      return hex(msgpack.pack(setmetatable({}, {__ext = 42, __pack = function() return 'own' end})))]], '"c7 03 2a 6f 77 6e"' },
  -- aliases in the registry
  { [[local registry = msgpack.extend({__ext = 7, __pack = function(v, id) return 'p' .. id end, __unpack = print})
      local alias = msgpack.settype('thread', 7)
      return hex(msgpack.pack(coroutine.create(print)))]], '"d5 07 70 37"' },
  -- type associations
  { "msgpack.settype('table', 42)", "error: attempting to associate to nil msgpack extension" },
  { "msgpack.settype('tables', 42)", "error: bad argument #1 to 'settype' (Lua type)" },
  { "msgpack.settype('table')", "error: bad argument #2 to 'settype' (extension identifier or extension table)" },
  { "msgpack.settype('table', 'x')", "error: bad argument #2 to 'settype' (extension identifier or extension table)" },
  { "msgpack.settype('table', {__ext = 21, __pack = print, __unpack = print})", "error: bad argument #2 to 'settype' (Reserved extension-type identifier)" },
  { [[local e = msgpack.extend({__ext = 42, __pack = function() return 'T' end, __unpack = print})
      msgpack.settype('table', 42)
      return hex(msgpack.pack({1, 2})), msgpack.gettype('table') == e]], '"d4 2a 54", true' },
  { [[local e = {__ext = 42, __pack = function() return 'T' end, __unpack = print}
      local r = msgpack.settype('table', e)
      msgpack.settype('table', nil)
      return r == e, msgpack.gettype('table'), hex(msgpack.pack({1}))]], 'true, nil, "91 01"' },
  { [[msgpack.settype('number', {__ext = 42, __pack = function() return 'N' end, __unpack = print})
      return hex(msgpack.pack(5)), msgpack.gettype('number') ~= nil]], '"05", true' },
  { [[msgpack.settype('function', {__ext = 3, __pack = function() return 'F' end, __unpack = print})
      return hex(msgpack.pack(print))]], '"d4 03 46"' },
  { [[msgpack.settype('matrix', {__ext = 9, __pack = function(m) return string.pack('<f', m[1][1]) end, __unpack = print})
      return hex(msgpack.pack(mat2()))]], '"d6 09 00 00 80 3f"' },
  { [[msgpack.settype('lightuserdata', {__ext = 9, __pack = function() return 'L' end, __unpack = print})
      return msgpack.gettype('lightuserdata') ~= nil]], "true" },
  { "msgpack.gettype('vector'), msgpack.gettype('nope')", "error: bad argument #1 to 'gettype' (Lua type)" },
  -- function references travel as extension 10
  { [[msgpack.extend({__ext = 10, __pack = function(v) return v.__kez_functionReference end, __unpack = function(p) return {ref = p} end})
      local packed = msgpack.pack(setmetatable({__kez_functionReference = 'res:1:2'}, {__ext = 42}))
      return hex(packed), msgpack.unpack(packed).ref]], '"c7 07 0a 72 65 73 3a 31 3a 32", "res:1:2"' },
  { "msgpack.pack({__kez_functionReference = 'x'})", "error: msgpack extension type: not registered!" },
  { "hex(msgpack.pack(setmetatable({__kez_functionReference = 'x'}, {__pack = function() return 'fr' end})))", '"d5 0a 66 72"' },
  -- decoding through __unpack
  { [[msgpack.extend({__ext = 42, __pack = print, __unpack = function(payload, id) return payload:upper() .. id end})
      return msgpack.unpack(bytes('c7 03 2a 61 62 63'))]], '"ABC42"' },
  { [[local e = msgpack.extend({__ext = 42, __pack = print, __unpack = print}) e.__unpack = 5
      return msgpack.unpack(bytes('d4 2a 00'))]], "error: msgpack extension type: invalid decoder!" },
  { [[msgpack.extend({__ext = 42, __pack = print, __unpack = function() error('bad payload') end})
      return msgpack.unpack(bytes('d4 2a 00'))]], "error: bad payload" },
  { "msgpack.unpack(bytes('c7 03 2a 61 62 63'))", '"abc"' },
  { "msgpack.unpack(bytes('d4 0a 41'))", '"A"' },
  -- a packer made before a registration sees it
  { [[local p = msgpack.new()
      msgpack.extend({__ext = 42, __pack = function() return 'late' end, __unpack = print})
      p:any(setmetatable({}, {__ext = 42})) return hex(tostring(p))]], '"d6 2a 6c 61 74 65"' },
}
