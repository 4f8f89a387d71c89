/*
 * Keeps one text per thread, so the returned pointer lasts until that thread's next call.
 */
#include "scripting/HeldText.h"

namespace ky
{
const char* HeldText(std::string text)
{
	thread_local std::string held;
	held = std::move(text);
	return held.c_str();
}
}
