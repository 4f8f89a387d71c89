// GET_PASSWORD_HASH(password) gives a bcrypt hash of the password;
// VERIFY_PASSWORD_HASH(password, hash) whether they match (PasswordHash.h).

#include "scripting/HeldText.h"
#include "scripting/PasswordHash.h"

#include "ScriptEngine.h"

#include "InitFunction.h"

#include <string>

namespace ky
{
namespace
{
void GetPasswordHash(ScriptContext& context)
{
	// The hash comes back as a temporary string, so its text goes through HeldText; a pointer into
	// the temporary itself would dangle once this statement ends.
	context.SetResult(HeldText(MakePasswordHash(context.CheckArgument<const char*>(0))));
}

void VerifyPasswordHashNative(ScriptContext& context)
{
	const char* password = context.GetArgument<const char*>(0);
	const char* hash = context.GetArgument<const char*>(1);
	// A null password or hash answers false before the call, because VerifyPasswordHash takes
	// std::string parameters, which cannot be built from a null pointer.
	context.SetResult<bool>(password && hash && VerifyPasswordHash(password, hash));
}

InitFunction g_passwordNatives([] {
	ScriptEngine::RegisterNativeHandler("GET_PASSWORD_HASH", &GetPasswordHash);
	ScriptEngine::RegisterNativeHandler("VERIFY_PASSWORD_HASH", &VerifyPasswordHashNative);
});
}
}
