-- json.encode of tables: array or object, holes, markers, key order and
-- sorting, __jsonorder, key forms, and the nesting limit.
return {
  { "json.encode({}), json.encode({1, 2, nil, 4}), json.encode({[1] = 1, [20] = 20})", '"[]", "[1,2,null,4]", "{\\"1\\":1,\\"20\\":20}"' },
  { "json.encode({[1] = 1, [3] = 3}), json.encode({[1] = 1, [3] = 3}, {with_hole = false})", '"[1,null,3]", "{\\"1\\":1,\\"3\\":3}"' },
  { "json.encode({[2] = 2, [9] = 9, [10] = 10, [11] = 11, [12] = 12, [13] = 13, [14] = 14, [15] = 15, [16] = 16})", '"[null,2,null,null,null,null,null,null,9,10,11,12,13,14,15,16]"' },
  { "json.isobject(json.decode(json.encode({[2] = 2, [12] = 12, [13] = 13, [14] = 14, [15] = 15, [16] = 16})))", "true" },
  { "json.encode({[0] = 0}), json.encode({[-1] = 1})", '"{\\"0\\":0}", "{\\"-1\\":1}"' },
  { "json.encode({}, {empty_table_as_array = false}), json.encode(json.object(), {empty_table_as_array = true}), json.encode(json.array(), {empty_table_as_array = false})", '"{}", "{}", "{}"' },
  { "json.encode(json.object({1, 2, 3})), json.encode(json.array({a = 1}))", '"[1,2,3]", "{\\"a\\":1}"' },
  { "json.encode({[1.5] = 1}), json.encode({[1/0] = 1}), json.encode({[-1/0] = 1}), json.encode({[1/0] = 1}, {nan = false})", '"{\\"1.5\\":1}", "{\\"Infinity\\":1}", "{\\"-Infinity\\":1}", "{}"' },
  { "json.encode({[0.25] = 1}, {lua_format_float = true}), json.encode({[1e300] = 1}, {lua_format_float = true}), json.encode({[1e300] = 1})", '"{\\"0.25\\":1}", "{\\"1e+300\\":1}", "{\\"1e300\\":1}"' },
  { "json.encode({[true] = 1})", "error: type 'boolean' is not supported as a keyorder by JSON\n" },
  { "json.encode({[{}] = 1}, {sort_keys = true})", "error: type 'table' is not supported as a keyorder by JSON\n" },
  { "json.encode({b = 1, a = 2, [10] = 3, [2] = 4}, {sort_keys = true})", '"{\\"2\\":4,\\"10\\":3,\\"a\\":2,\\"b\\":1}"' },
  { "hex(json.encode({b = 1, B = 2, ['\\xe9'] = 3, a = 4}, {sort_keys = true}))", '"7b 22 42 22 3a 32 2c 22 61 22 3a 34 2c 22 62 22 3a 31 2c 22 e9 22 3a 33 7d"' },
  { "json.encode({a = 1, b = 2, c = 3}, {keyorder = {'b', 'a'}})", '"{\\"b\\":2,\\"a\\":1,\\"c\\":3}"' },
  { "json.encode({a = 1, c = 3}, {keyorder = {'z', 'c'}})", '"{\\"c\\":3,\\"a\\":1}"' },
  { "json.encode({x = {b = 1, a = 2, c = 3}}, {keyorder = {'c'}, sort_keys = true})", '"{\\"x\\":{\\"c\\":3,\\"a\\":2,\\"b\\":1}}"' },
  { "json.encode({[3] = 'three', x = 1}, {keyorder = {3.0, 'x'}})", '"{\\"3.0\\":\\"three\\",\\"x\\":1}"' },
  { "json.encode({a = 1}, {keyorder = {true}})", "error: type 'boolean' is not supported as a keyorder by JSON\n" },
  { "json.encode(setmetatable({c = 3}, {__index = {a = 1}}), {keyorder = {'a', 'c'}}), json.encode(setmetatable({c = 3}, {__index = {a = 1}}))", '"{\\"a\\":1,\\"c\\":3}", "{\\"c\\":3}"' },
  { "json.encode(setmetatable({a = 1, b = 2, c = 3}, {__jsonorder = {'b', 'a'}}), {sort_keys = true})", '"{\\"b\\":2,\\"a\\":1,\\"c\\":3}"' },
  { "json.encode(setmetatable({a = 1, b = 2}, {__jsonorder = function(t) return {'b'} end}))", '"{\\"b\\":2,\\"a\\":1}"' },
  { "json.encode(setmetatable({a = 1}, {__jsonorder = 'a'}))", "error: Invalid __jsonorder result" },
  { "json.encode(setmetatable({a = 1}, {__jsonorder = function() error('order failed') end}))", "error: order failed" },
  { "json.encode(setmetatable({a = 1}, {__jsonorder = {{}}}))", "error: type 'table' is not supported as a keyorder by JSON\n" },
  -- a member the __index function drops while keys are ordered
  { [[local t = {b = 'x' .. 1, c = 'y' .. 2}
      setmetatable(t, {__index = function(self, k) rawset(self, 'b', nil) rawset(self, 'c', nil) collectgarbage() return 'idx' end})
      return json.encode(t, {keyorder = {'a'}, sort_keys = true})]], '"{\\"a\\":\\"idx\\",\\"b\\":\\"idx\\",\\"c\\":\\"idx\\"}"' },
  -- nesting
  { "local t = {} t[1] = t return json.encode(t)", "error: maximum table nesting depth exceeded" },
  { "local t = {} local inner = t for i = 2, 32 do inner[1] = {} inner = inner[1] end return #json.encode(t)", "64" },
  { "local t = {} local inner = t for i = 2, 33 do inner[1] = {} inner = inner[1] end return json.encode(t)", "error: maximum table nesting depth exceeded" },
  { "local t = {} local inner = t for i = 2, 3 do inner[1] = {} inner = inner[1] end return json.encode(t, {max_depth = 2})", "error: maximum table nesting depth exceeded" },
  { "local t = {} t[1] = t return json.encode(t, {max_depth = 2, exception = function(reason) return reason end})", '"[[\\"reference cycle\\"]]"' },
  { "local t = {} t[1] = t return json.encode(t, {max_depth = 2, exception = function(reason) return nil, 'cycle!' end})", "error: cycle!" },
  -- a replacement that is itself too deep fails instead of asking for ever
  { "local t = {} t[1] = t local n = 0 local ok, e = pcall(json.encode, t, {exception = function(reason, v) n = n + 1 return v end}) return e, n", '"maximum table nesting depth exceeded", 1' },
  { "local n = 0 local ok, e = pcall(json.encode, print, {exception = function(reason, v) n = n + 1 return v end}) return e, n < 40", '"maximum table nesting depth exceeded", true' },
  { "local t = {} t[1] = t json.setoption('max_depth', 1e9) return json.encode(t)", "error: maximum table nesting depth exceeded" },
  { "local t = {} local inner = t for i = 2, 900 do inner[1] = {} inner = inner[1] end return #json.encode(t, {max_depth = 5000})", "1800" },
}
