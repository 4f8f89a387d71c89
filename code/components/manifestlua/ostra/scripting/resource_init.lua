-- The resource manifest vocabulary.
--
-- The server runs this file before every manifest it reads (kymanifest.lua,
-- or the older __resource.lua) and calls the function it returns with the
-- compiled manifest. A manifest is a list of directives, each a call of a
-- global function with a string or a list of strings:
--
--     ky_version 'bodacious'
--     game 'gta5'
--     lua54 'yes'
--     server_scripts { 'config.lua', 'server/*.lua' }
--     dependency 'chat'
--
-- A string records one entry under the directive's key; a list records one
-- entry per element, in order. A directive whose name ends in "s" records
-- under the name without it: server_scripts gives server_script entries,
-- files gives file entries, and dependencies gives dependencie entries, which
-- the dependency check reads beside dependency. Every other name that is not
-- a Lua global is a directive as well and records plain entries under its
-- own name, so a new key needs no change here.
--
-- Entries go to the global AddMetaData(key, value), called straight from the
-- directive function: the loader takes the declaring line from the caller of
-- that function, which is the manifest line. The manifest runs without
-- dofile, load and loadfile, and with only traceback left in debug.

local AddMetaData = AddMetaData
local error, ipairs, setmetatable, type = error, ipairs, setmetatable, type

local function key_of(name)
	if #name > 1 and name:sub(-1) == 's' then
		return name:sub(1, -2)
	end
	return name
end

local function check_value(directive, value, level)
	local kind = type(value)
	if kind ~= 'string' and kind ~= 'number' then
		error(("%s expects a string or a list of strings, got %s"):format(directive, kind), level + 1)
	end
end

local function directive(name)
	local key = key_of(name)
	return function(value)
		if type(value) == 'table' then
			for _, item in ipairs(value) do
				check_value(name, item, 2)
				AddMetaData(key, item)
			end
		else
			check_value(name, value, 2)
			AddMetaData(key, value)
		end
	end
end

-- The keys the server itself reads.
local known = {
	'ky_version',                -- manifest version by name: adamant, bodacious, cerulean
	'resource_manifest_version', -- manifest version by GUID, in older manifests
	'game', 'games',             -- the games the resource is written for
	'lua54',                     -- run the resource's Lua files on Lua 5.4
	'use_experimental_kyv2_oal', -- with kymanifest.lua: typed native bindings in Lua
	'shared_script', 'shared_scripts', -- files run on the server and on clients
	'server_script', 'server_scripts', -- files run on the server
	'client_script', 'client_scripts', -- files run on clients
	'file', 'files',             -- other files sent to clients
	-- data_file, below: files of a kind that clients load
	'dependency', 'dependencies', -- resources started first, and /name:detail constraints
	'provide',                   -- other names this resource answers to
	'author', 'description', 'version',
}

for _, name in ipairs(known) do
	_G[name] = directive(name)
end

-- data_file 'KIND' 'path' (or a list of paths) names files of a kind that
-- clients load: each path is recorded under data_file, after its kind under
-- data_file_type.
local function data_file(kind)
	check_value('data_file', kind, 2)
	return function(value)
		local paths = type(value) == 'table' and value or { value }
		for _, path in ipairs(paths) do
			check_value('data_file', path, 2)
			AddMetaData('data_file_type', kind)
			AddMetaData('data_file', path)
		end
	end
end
_G.data_files = data_file
_G.data_file = data_file

-- Names that are neither globals nor known directives are plain directives;
-- the loaders that the manifest must not have stay missing.
local withheld = { dofile = true, load = true, loadfile = true }

local ManifestWarning = ManifestWarning
local abs, byte, min = math.abs, string.byte, math.min

-- The edit distance of two names, given up past two: a plain directive that
-- close to a known one is most likely a typo of it.
local function near(a, b)
	if abs(#a - #b) > 2 then
		return false
	end
	local previous = {}
	for j = 0, #b do
		previous[j] = j
	end
	for i = 1, #a do
		local current = { [0] = i }
		local best = i
		for j = 1, #b do
			local cost = byte(a, i) == byte(b, j) and 0 or 1
			current[j] = min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost)
			best = min(best, current[j])
		end
		if best > 2 then
			return false
		end
		previous = current
	end
	return previous[#b] <= 2
end

local is_known = {}
for _, name in ipairs(known) do
	is_known[name] = true
end

local function likely_meant(name)
	-- A plural of a known key (authors) is no typo.
	if #name < 4 or is_known[key_of(name)] then
		return nil
	end
	for _, candidate in ipairs(known) do
		if near(name, candidate) then
			return candidate
		end
	end
	return nil
end

local function plain_directive(name)
	local record = directive(name)
	local meant = likely_meant(name)
	if not meant then
		return record
	end
	return function(value)
		ManifestWarning(("unknown directive %s: did you mean %s? The server reads no %s entries."):format(
			name, meant, key_of(name)))
		record(value)
	end
end

setmetatable(_G, {
	__metatable = false,
	__index = function(_, name)
		if type(name) == 'string' and not withheld[name] then
			return plain_directive(name)
		end
		return nil
	end,
})

return function(manifest)
	manifest()
end
