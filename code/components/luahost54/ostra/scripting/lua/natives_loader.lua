-- The natives of a resource when the natives archive is mounted: a global
-- that is not set is looked up as the stub of a native of that name
-- (Ostra.LoadNative reads it from the archive), compiled, kept and
-- returned; a name without a stub stays nil.
--
-- A stub is a Lua chunk that returns the native's function. It runs with an
-- environment that offers `_in` (Ostra.InvokeNative), the result choices
-- `_ri`, `_rl`, `_rf`, `_rs`, `_rv` and `_ro` and the pointer values `_pi`,
-- `_pf` and `_pv`, for example:
--
--   return function(...) return _in(0x4d2f2eb0, _rl, ...) end

local LoadNative = Ostra.LoadNative
local rawset = rawset

local stubEnvironment = {
	_in = Ostra.InvokeNative,
	_ri = Ostra.ResultAsInteger(),
	_rl = Ostra.ResultAsLong(),
	_rf = Ostra.ResultAsFloat(),
	_rs = Ostra.ResultAsString(),
	_rv = Ostra.ResultAsVector(),
	_ro = Ostra.ResultAsObject2(msgpack.unpack),
	_pi = Ostra.PointerValueInt(),
	_pf = Ostra.PointerValueFloat(),
	_pv = Ostra.PointerValueVector(),
}

setmetatable(_G, {
	__index = function(globals, name)
		if type(name) ~= "string" then
			return nil
		end
		local stub = LoadNative(name)
		if type(stub) == "function" then
			rawset(globals, name, stub)
			return stub
		elseif type(stub) ~= "string" then
			return nil
		end
		local chunk, problem = load(stub, "@ostra:natives/" .. name, "t", stubEnvironment)
		if not chunk then
			error(("the stub of native %s does not compile: %s"):format(name, problem), 2)
		end
		local native = chunk()
		if type(native) ~= "function" then
			error(("the stub of native %s gives no function"):format(name), 2)
		end
		rawset(globals, name, native)
		return native
	end,
})
