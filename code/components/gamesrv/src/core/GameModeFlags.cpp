#include "core/GameModeFlags.h"

#include <charconv>
#include <string>

namespace ky
{
namespace
{
// Written during start-up only (see the header); read from any thread after.
bool (*g_tandemCallback)() = nullptr;
bool g_tandemPopulation = false;
bool g_bigMode = false;
bool g_lengthHack = false;
std::string g_enforcedGameBuild;
}

bool IsTandem()
{
	return g_tandemCallback != nullptr && g_tandemCallback();
}

void SetTandemGetCallback(bool (*callback)())
{
	g_tandemCallback = callback;
}

bool IsTandemPopulation()
{
	return g_tandemPopulation;
}

void SetTandemPopulation(bool enabled)
{
	g_tandemPopulation = enabled;
}

bool IsBigMode()
{
	return g_bigMode;
}

bool IsLengthHack()
{
	return g_lengthHack;
}

void SetBigModeHack(bool bigMode, bool lengthHack)
{
	g_bigMode = bigMode;
	g_lengthHack = lengthHack;
}

std::string_view GetEnforcedGameBuild()
{
	return g_enforcedGameBuild;
}

int GetEnforcedGameBuildNumber()
{
	const char* begin = g_enforcedGameBuild.data();
	const char* end = begin + g_enforcedGameBuild.size();
	int number = 0;
	auto [stop, error] = std::from_chars(begin, end, number);
	return error == std::errc() ? number : 0;
}

std::string* EnforcedGameBuildVariable()
{
	return &g_enforcedGameBuild;
}

void SetEnforcedGameBuild(std::string_view text)
{
	g_enforcedGameBuild.assign(text);
}
}
