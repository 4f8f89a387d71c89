-- Every native of the natives catalogue, called with every bad kind of
-- argument: the end-to-end and the in-process checks that no script can end
-- the server run this sweep in each Lua runtime.
--
-- HostileSweep(natives, typed, player) calls each native once per argument
-- and bad value: that argument takes the bad value, the others a sound value
-- of their kind (the player's net id for text, the player's ped for whole
-- numbers, when a player is given). `natives` holds the rows of the build's
-- natives_table.lua; `typed` picks the typed bindings' names over the
-- natives file's. Each call must raise a script error or answer a value of
-- the native's result kind. Runs in a script thread: it lets the server tick
-- now and then. Returns the calls, the failed calls and the names of the
-- natives whose answer was of another kind.

local big = string.rep('x', 1048576)
local bad = { { nil }, { -1 }, { -2147483648 }, { 4294967296 }, { 9007199254740992 }, { 1.5 }, { 0 / 0 },
	{ math.huge }, { '' }, { '4' }, { 'abc' }, { big }, { {} }, { function() end }, { vector3(1, 2, 3) } }

local function any() return true end
local function integer(v) return math.type(v) == 'integer' end
local fits = {
	any = any, nothing = any, object = any, integer = integer, integer64 = integer,
	number = function(v) return type(v) == 'number' end,
	boolean = function(v) return type(v) == 'boolean' end,
	string = function(v) return v == nil or type(v) == 'string' end,
	vector3 = function(v) return type(v) == 'vector3' end,
}

-- They would end the sweep's players: they are given a player no one is.
local endsPlayers = { DropPlayer = true, TempBanPlayer = true }
local nobody = '999'

function HostileSweep(natives, typed, player)
	local ped = player and GetPlayerPed(player) or 0
	local good = { i = ped ~= 0 and ped or 1, n = 1.0, b = true, h = 0, s = player or nobody }
	local calls, failures, odd = 0, 0, {}
	for index, native in ipairs(natives) do
		local id, takes, result = native[1], native[4], typed and native[6] or native[5]
		local call = _G[typed and native[2] or native[3]] or function(...) return Ostra.InvokeNative(id, ...) end
		local count = #takes
		for position = 1, math.max(count, 1) do
			for _, value in ipairs(bad) do
				local args = {}
				for i = 1, count do
					local kind = takes:sub(i, i)
					args[i] = (kind == 's' and endsPlayers[native[2]]) and nobody or good[kind]
				end
				args[position] = value[1]
				local ok, answer = pcall(call, table.unpack(args, 1, math.max(count, position)))
				calls = calls + 1
				if not ok then
					failures = failures + 1
				elseif not fits[result](answer) then
					odd[#odd + 1] = native[2] ~= '' and native[2] or native[3]
				end
			end
		end
		if index % 50 == 0 then
			Ostra.Wait(0)
		end
	end
	return calls, failures, odd
end
