// An N-API addon for the scope tests: probe() opens and closes one handle
// scope and one escapable handle scope, as a native binding called from a
// callback would.

#include <node_api.h>

static napi_value Probe(napi_env env, napi_callback_info info)
{
	(void)info;
	napi_handle_scope scope;
	if (napi_open_handle_scope(env, &scope) != napi_ok)
	{
		napi_throw_error(env, NULL, "napi_open_handle_scope failed");
		return NULL;
	}
	napi_close_handle_scope(env, scope);

	napi_escapable_handle_scope escapable;
	if (napi_open_escapable_handle_scope(env, &escapable) != napi_ok)
	{
		napi_throw_error(env, NULL, "napi_open_escapable_handle_scope failed");
		return NULL;
	}
	napi_close_escapable_handle_scope(env, escapable);
	return NULL;
}

NAPI_MODULE_INIT()
{
	napi_value probe;
	if (napi_create_function(env, "probe", NAPI_AUTO_LENGTH, Probe, NULL, &probe) != napi_ok ||
	    napi_set_named_property(env, exports, "probe", probe) != napi_ok)
	{
		return NULL;
	}
	return exports;
}
