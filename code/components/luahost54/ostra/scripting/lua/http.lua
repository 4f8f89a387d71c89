-- HTTP requests from scripts.
--
-- PerformHttpRequest(url, callback, method, data, headers, options) sends
-- the request (method GET unless given, data the body, headers a table of
-- names to values; options.followLocation (default true),
-- options.responseHeaders (default false) and options.timeout in
-- milliseconds (at most and by default 30000)) and returns its id, or -1
-- when the server refused it (the warning says why). The server runs it off
-- the script's thread; when it ends, callback(status, body, headers, errorText)
-- runs in a thread of its own: status is 0 when no response came (errorText
-- says why), body and headers (when asked for) are those of the response,
-- errorText is also set for a status of 400 and above.

local encode = json.encode

local callbacks = {} -- request id -> callback
local listening = false

local function deliver(id, status, body, headers, errorText)
	local callback = callbacks[id]
	if callback then
		callbacks[id] = nil
		callback(status, body, headers, errorText)
	end
end

function PerformHttpRequest(url, callback, method, data, headers, options)
	options = type(options) == "table" and options or {}
	local request = {
		url = url,
		method = method or "GET",
		data = data or "",
		headers = type(headers) == "table" and headers or {},
		followLocation = options.followLocation ~= false,
		responseHeaders = options.responseHeaders == true,
		timeout = options.timeout,
	}
	-- The responses' event is taken only by resources that make requests.
	if not listening then
		listening = true
		AddEventHandler("__kez_internal:httpResponse", deliver)
	end
	local text = encode(request)
	local id = PerformHttpRequestInternal(text, #text)
	if id ~= -1 and callback then
		callbacks[id] = callback
	end
	return id
end

