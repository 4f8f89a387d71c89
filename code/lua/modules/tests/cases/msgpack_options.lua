-- The option word of the msgpack module: groups, fallbacks, read-only
-- properties and the module table itself.
return {
  { "msgpack.getoption('unsigned'), msgpack.getoption('double'), msgpack.getoption('without_hole'), msgpack.getoption('empty_table_as_array')", "true, true, true, true" },
  { "msgpack.getoption('float'), msgpack.getoption('integer'), msgpack.getoption('with_hole'), msgpack.getoption('sentinel'), msgpack.getoption('ignore_invalid')", "false, false, false, false, false" },
  -- the number group falls back to double
  { "msgpack.setoption('float', true) return msgpack.getoption('float'), msgpack.getoption('double')", "true, false" },
  { "msgpack.setoption('float', true) msgpack.setoption('float', false) return msgpack.getoption('float'), msgpack.getoption('double')", "false, true" },
  { "msgpack.setoption('integer', true) return hex(msgpack.pack(2.5))", '"00"' },
  -- the table group falls back to without_hole
  { "msgpack.setoption('with_hole', true) msgpack.setoption('with_hole', false) return msgpack.getoption('without_hole')", "true" },
  { "msgpack.setoption('always_as_map', true) return msgpack.getoption('without_hole'), msgpack.getoption('empty_table_as_array')", "false, true" },
  { "msgpack.set_array('always_as_map') return msgpack.getoption('always_as_map'), msgpack.getoption('empty_table_as_array')", "true, false" },
  -- the string group may be empty
  { "msgpack.setoption('string_binary', true) msgpack.setoption('string_binary', false) return msgpack.getoption('string_binary'), msgpack.getoption('string_compat')", "false, false" },
  { "msgpack.setoption('string_compat', true) msgpack.setoption('string_binary', true) return msgpack.getoption('string_compat'), msgpack.getoption('string_binary')", "false, true" },
  -- read-only properties
  { "msgpack.setoption('small_lua', 'anything') return msgpack.getoption('small_lua'), msgpack.getoption('full64bits'), msgpack.getoption('long_double')", "false, true, false" },
  { "msgpack.setoption('full64bits', false) return msgpack.getoption('full64bits')", "true" },
  -- names and values
  { "msgpack.getoption('Unsigned')", "error: bad argument #1 to 'getoption' (invalid option 'Unsigned')" },
  { "msgpack.setoption('nope', true)", "error: bad argument #1 to 'setoption' (invalid option 'nope')" },
  { "msgpack.setoption('unsigned', 1)", "error: bad argument #2 to 'setoption' (boolean expected, got number)" },
  { "msgpack.setoption('float', nil)", "error: bad argument #2 to 'setoption' (boolean expected, got nil)" },
  { "msgpack.getoption(42)", "error: bad argument #1 to 'getoption' (invalid option '42')" },
  { "msgpack.set_number('integer')", "error: bad argument #1 to 'set_number' (invalid option 'integer')" },
  -- set_* replace their group
  { "msgpack.set_number('float') return msgpack.getoption('float'), msgpack.getoption('double')", "true, false" },
  { "msgpack.setoption('integer', true) msgpack.set_number('double') return msgpack.getoption('integer'), msgpack.getoption('double')", "false, true" },
  { "msgpack.set_integer('signed') return msgpack.getoption('unsigned')", "false" },
  { "msgpack.set_string('string_compat') msgpack.set_string('string') return msgpack.getoption('string_compat')", "false" },
  { "msgpack.set_array('with_hole') return msgpack.getoption('with_hole'), msgpack.getoption('without_hole')", "true, false" },
  -- opening the module again resets every option of the state
  { [[msgpack.setoption('sentinel', true) msgpack.set_integer('signed')
      msgpack.extend({__ext = 5, __pack = function() return "" end, __unpack = function() end})
      package.loaded.msgpack = nil
      local reopened = require('msgpack')
      return reopened ~= msgpack, reopened.getoption('sentinel'), reopened.getoption('unsigned'), reopened.extend_get(5) ~= nil]], "true, false, true, true" },
  -- the module table
  { "msgpack._NAME, msgpack._VERSION, msgpack._DESCRIPTION", '"luamsgpack-c", "luamsgpack-c 1.2.5", "msgpack-c bindings for Lua"' },
  { "msgpack.safe(), msgpack.null == msgpack.sentinel, msgpack.null(1, 2) == msgpack.null, msgpack.null == json.null", "false, true, true, true" },
  { "type(msgpack.packers.int8), msgpack.packers.int8 ~= getmetatable(msgpack.new()).__index.int8", '"function", true' },
}
