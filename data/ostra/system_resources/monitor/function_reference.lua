-- The native takes the callback as a function reference text: msgpack
-- packs a function as extension 10 whose payload is that text.
function FunctionReference(fn)
	local packed = msgpack.pack(fn)
	local first = packed:byte(1)
	if first == 0xC7 then
		return packed:sub(4, 3 + packed:byte(2))
	end
	local fixed = { [0xD4] = 1, [0xD5] = 2, [0xD6] = 4, [0xD7] = 8, [0xD8] = 16 }
	return packed:sub(3, 2 + fixed[first])
end
