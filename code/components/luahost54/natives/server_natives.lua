-- The natives a resource's Lua scripts call by name. The build turns this
-- list into the natives files (one global function per native, named in
-- upper camel case: GET_GAME_TIMER becomes GetGameTimer) and into the
-- runtime's table of natives whose result is text or an object.
--
-- Each entry is the native's registered name and the kind of its result:
--   void     nothing to read (the call gives false or a number)
--   bool     true or false
--   integer  a signed 32-bit number
--   long     a 64-bit number
--   float    a number
--   string   text (nil when the native gives none)
--   vector   a vector3
--   object   a msgpack value the script receives decoded
return {
	{ "GET_GAME_TIMER", "long" },
	{ "TRIGGER_EVENT_INTERNAL", "bool" },
	{ "TRIGGER_LATENT_CLIENT_EVENT_INTERNAL", "void" },
	{ "CANCEL_EVENT", "void" },
	{ "WAS_EVENT_CANCELED", "bool" },
	{ "REGISTER_RESOURCE_AS_EVENT_HANDLER", "void" },
	{ "DUPLICATE_FUNCTION_REFERENCE", "string" },
	{ "DELETE_FUNCTION_REFERENCE", "void" },
	{ "PROFILER_ENTER_SCOPE", "void" },
	{ "PROFILER_EXIT_SCOPE", "void" },
	{ "PROFILER_IS_RECORDING", "bool" },
	{ "GET_STATE_BAG_VALUE", "object" },
	{ "SET_STATE_BAG_VALUE", "bool" },
	{ "STATE_BAG_HAS_KEY", "bool" },
	{ "GET_STATE_BAG_KEYS", "object" },
	{ "ADD_STATE_BAG_CHANGE_HANDLER", "integer" },
	{ "REMOVE_STATE_BAG_CHANGE_HANDLER", "void" },
	{ "MUMBLE_CREATE_CHANNEL", "void" },
	{ "MUMBLE_IS_PLAYER_MUTED", "bool" },
	{ "MUMBLE_SET_PLAYER_MUTED", "void" },
	{ "SCAN_RESOURCE_ROOT", "void" },
	{ "GET_NUM_RESOURCE_METADATA", "integer" },
	{ "GET_RESOURCE_METADATA", "string" },
	{ "LOAD_RESOURCE_FILE", "string" },
	{ "GET_RESOURCE_PATH", "string" },
	{ "SAVE_RESOURCE_FILE", "bool" },
	{ "GET_GAME_NAME", "string" },
	{ "GET_GAME_BUILD_NUMBER", "integer" },
	{ "GET_CURRENT_RESOURCE_NAME", "string" },
	{ "GET_INVOKING_RESOURCE", "string" },
	{ "IS_BRINDLE_VERSION", "bool" },
	{ "EXECUTE_COMMAND", "void" },
	{ "REGISTER_COMMAND", "void" },
	{ "GET_REGISTERED_COMMANDS", "object" },
	{ "GET_INSTANCE_ID", "integer" },
	{ "GET_NUM_RESOURCES", "integer" },
	{ "GET_RESOURCE_BY_FIND_INDEX", "string" },
	{ "GET_RESOURCE_STATE", "string" },
	{ "IS_ACE_ALLOWED", "bool" },
	{ "IS_PRINCIPAL_ACE_ALLOWED", "bool" },
	{ "SET_ROUTING_BUCKET_ENTITY_LOCKDOWN_MODE", "void" },
	{ "SET_ROUTING_BUCKET_POPULATION_ENABLED", "void" },
	{ "SET_SYNC_ENTITY_LOCKDOWN_MODE", "void" },
	{ "SET_PLAYER_ROUTING_BUCKET", "void" },
	{ "GET_PLAYER_ROUTING_BUCKET", "integer" },
	{ "SET_ENTITY_ROUTING_BUCKET", "void" },
	{ "GET_ENTITY_ROUTING_BUCKET", "integer" },
}
